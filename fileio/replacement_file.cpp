// SPDX-License-Identifier: MIT
#include "fileio/replacement_file.h"

#include "fileio/read_all.h"
#include "fileio/regular_file.h"
#include "fileio/scratch_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>

namespace kelmora::fileio {
namespace {

// The file a write should replace: a symbolic link's target, not the link.
std::string resolvedTarget(const std::string& name) {
    struct stat link {};
    if (::lstat(name.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
        return name;
    }
    char resolved[PATH_MAX];
    if (::realpath(name.c_str(), resolved) != nullptr) {
        return resolved;
    }
    // A dangling link: write where it points.
    const ssize_t length = ::readlink(name.c_str(), resolved, sizeof resolved - 1);
    if (length <= 0) {
        return name;
    }
    const std::string pointed(resolved, static_cast<std::size_t>(length));
    if (pointed.front() == '/') {
        return pointed;
    }
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? pointed : name.substr(0, slash + 1) + pointed;
}

mode_t newFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

ReplacementFile::ReplacementFile(const std::string& target)
    : target_(resolvedTarget(target)) {
    open();
}

bool ReplacementFile::fail(const char* step, int error) {
    failure_ = {step, error};
    return false;
}

void ReplacementFile::open() {
    mode_t mode = newFileMode();
    struct stat old {};
    old_ = openRegularFile(target_.c_str(), O_WRONLY);
    if (old_.valid()) {
        if (::fstat(old_.get(), &old) != 0) {
            fail("cannot be examined", errno);
            return;
        }
        if (isReadOnly(old)) {
            fail("cannot be written", EACCES);
            return;
        }
        if (!lockWholeFile(old_.get(), true)) {
            fail("another program is writing it", 0);
            return;
        }
        mode = old.st_mode & 07777;
    } else if (errno == EINVAL || errno == ENXIO) {
        // A device, a socket or a FIFO nobody reads (which refuses a non-blocking writer).
        fail("not a regular file", 0);
        return;
    } else if (errno != ENOENT) {
        fail("cannot be written", errno);
        return;
    }

    const std::size_t slash = target_.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    temporary_ = folder + "." + base + ".XXXXXX";
    FileDescriptor beside(::mkostemp(temporary_.data(), O_CLOEXEC));
    if (!beside.valid()) {
        const int error = errno;
        temporary_.clear();
        if (error == ENOENT || error == ENOTDIR || !old_.valid()) {
            fail("cannot make a new file in its folder", error);
            return;
        }
        content_ = scratchFile();
        if (!content_.valid()) {
            fail("cannot hold the new content in the temporary folder", errno);
            return;
        }
        inPlace_ = true;
        return;
    }
    if (old_.valid()) {
        (void)::fchown(beside.get(), old.st_uid, old.st_gid); // best effort: only root may
    }
    if (::fchmod(beside.get(), mode) != 0) {
        fail("cannot give the new file the old one's permissions", errno);
        return;
    }
    content_ = std::move(beside);
}

ReplacementFile::~ReplacementFile() {
    content_.close();
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
    }
}

bool ReplacementFile::commit() {
    if (!ready()) {
        return false;
    }
    if (inPlace_) {
        return copyIntoTarget();
    }
    if (::fsync(content_.get()) != 0 || !content_.close()) {
        return fail("cannot flush the new file", errno);
    }
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        return fail("cannot put the new file in its place", errno);
    }
    temporary_.clear();
    return true;
}

bool ReplacementFile::copyIntoTarget() {
    FileDescriptor content = std::move(content_);
    if (::lseek(content.get(), 0, SEEK_SET) != 0 || ::ftruncate(old_.get(), 0) != 0) {
        return fail("cannot be written in place", errno);
    }
    if (const FileFailure copied = copyAll(content.get(), old_.get()); copied.failed()) {
        return fail("cannot be written in place", copied.error);
    }
    if (::fsync(old_.get()) != 0 || !old_.close()) {
        return fail("cannot flush the new content", errno);
    }
    return true;
}

} // namespace kelmora::fileio
