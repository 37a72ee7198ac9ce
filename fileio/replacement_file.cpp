// SPDX-License-Identifier: MIT
#include "fileio/replacement_file.h"

#include "fileio/regular_file.h"
#include "fileio/write_all.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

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

// A file without a name in the temporary folder, gone when closed.
FileDescriptor scratchFile() {
    const char* folder = std::getenv("TMPDIR");
    if (folder == nullptr || folder[0] == '\0') {
        folder = P_tmpdir;
    }
#ifdef O_TMPFILE
    FileDescriptor unnamed(::open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (unnamed.valid()) {
        return unnamed;
    }
#endif
    std::string name = std::string(folder) + "/kelmora-XXXXXX";
    FileDescriptor named(::mkostemp(name.data(), O_CLOEXEC));
    if (named.valid()) {
        ::unlink(name.c_str());
    }
    return named;
}

} // namespace

ReplacementFile::ReplacementFile(const std::string& target)
    : target_(resolvedTarget(target)) {
    mode_t mode = newFileMode();
    struct stat old {};
    old_ = openRegularFile(target_.c_str(), O_WRONLY);
    if (old_.valid()) {
        // No write bit is read-only for everyone, root included.
        if (::fstat(old_.get(), &old) != 0 || (old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
            !lockWholeFile(old_.get(), true)) {
            return;
        }
        mode = old.st_mode & 07777;
    } else if (errno != ENOENT) {
        return; // there, but not a regular file this process may write
    }

    const std::size_t slash = target_.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    temporary_ = folder + "." + base + ".XXXXXX";
    FileDescriptor beside(::mkostemp(temporary_.data(), O_CLOEXEC));
    if (!beside.valid()) {
        const bool folderMissing = errno == ENOENT || errno == ENOTDIR;
        temporary_.clear();
        if (!folderMissing && old_.valid()) {
            content_ = scratchFile();
            inPlace_ = true;
        }
        return;
    }
    if (old_.valid()) {
        (void)::fchown(beside.get(), old.st_uid, old.st_gid); // best effort: only root may
    }
    if (::fchmod(beside.get(), mode) != 0) {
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
    const bool flushed = ::fsync(content_.get()) == 0;
    const bool closed = content_.close();
    if (!flushed || !closed || ::rename(temporary_.c_str(), target_.c_str()) != 0) {
        return false;
    }
    temporary_.clear();
    return true;
}

bool ReplacementFile::copyIntoTarget() {
    FileDescriptor content = std::move(content_);
    if (::lseek(content.get(), 0, SEEK_SET) != 0 || ::ftruncate(old_.get(), 0) != 0) {
        return false;
    }
    std::vector<std::uint8_t> buffer(64 * 1024);
    for (;;) {
        const ssize_t got = ::read(content.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            break;
        }
        if (!writeAll(old_.get(), {buffer.data(), static_cast<std::size_t>(got)})) {
            return false;
        }
    }
    const bool flushed = ::fsync(old_.get()) == 0;
    return old_.close() && flushed;
}

} // namespace kelmora::fileio
