/*
 * Replaces a file by writing to a hidden temporary beside it, named "." + name + ".XXXXXX", and
 * renaming that over the target on commit. A symbolic link is followed, so the link itself
 * survives. The constructor refuses anything but a writable regular file, holds a write lock on
 * the old file, and copies its mode and, where allowed, its owner to the temporary. The destructor
 * closes the temporary, unlinks it unless commit renamed it, and only then releases the lock, so
 * the lock spans the rename.
 */
#include "imaging/replacement_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelmora::imaging {
namespace {

// The file a write should replace: a symbolic link's target, not the link.
std::string resolvedTarget(const std::string& name) {
    struct stat link {};
    // When it is not a link, or lstat fails, the name is used as given.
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
    // A relative link target is relative to the link's folder: "dir/link" pointing to "pic.jpg"
    // gives "dir/pic.jpg".
    return slash == std::string::npos ? pointed : name.substr(0, slash + 1) + pointed;
}

mode_t newFileMode() {
    // umask can only be read by setting it, so it is set back at once. With umask 022 the mode is
    // 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

bool lockWholeFile(int fd, bool forWriting) {
    struct flock lock {};
    lock.l_type = forWriting ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;
    // l_start and l_len of 0 cover the whole file at any length. F_OFD_SETLK fails at once instead
    // of waiting.
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

ReplacementFile::ReplacementFile(const std::string& target)
    : target_(resolvedTarget(target)) {
    struct stat old {};
    const bool exists = ::stat(target_.c_str(), &old) == 0;
    mode_t mode = newFileMode();
    if (exists) {
        // No write bit is read-only for everyone, root included.
        if (!S_ISREG(old.st_mode) || (old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
            ::access(target_.c_str(), W_OK) != 0) {
            return;
        }
        lockedOld_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
        if (lockedOld_ < 0 || !lockWholeFile(lockedOld_, true)) {
            return;
        }
        mode = old.st_mode & 07777;
    }
    const std::size_t slash = target_.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    temporary_ = folder + "." + base + ".XXXXXX";
    fd_ = ::mkostemp(temporary_.data(), O_CLOEXEC);
    if (fd_ < 0) {
        // ENOENT or ENOTDIR mean the folder path is missing; any other error means the folder
        // would not take the file.
        status_ = errno == ENOENT || errno == ENOTDIR ? Status::NoFolder : Status::CannotCreate;
        temporary_.clear();
        if (lockedOld_ >= 0) { // a writer in place will take the lock itself
            ::close(lockedOld_);
            lockedOld_ = -1;
        }
        return;
    }
    if (exists) {
        (void)::fchown(fd_, old.st_uid, old.st_gid); // best effort: only root may
    }
    // On failure, status_ stays Refused and the destructor removes the temporary.
    if (::fchmod(fd_, mode) != 0) {
        return;
    }
    status_ = Status::Ready;
}

ReplacementFile::~ReplacementFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
    }
    if (lockedOld_ >= 0) {
        ::close(lockedOld_);
    }
}

bool ReplacementFile::commit() {
    if (status_ != Status::Ready || fd_ < 0) {
        return false;
    }
    // Flushed before the rename, so the target name only ever points at fully written content.
    // Both results are taken before fd_ is given up.
    const bool flushed = ::fsync(fd_) == 0;
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    if (!flushed || !closed || ::rename(temporary_.c_str(), target_.c_str()) != 0) {
        return false;
    }
    // Cleared so the destructor does not unlink the name that now belongs to the target.
    temporary_.clear();
    return true;
}

} // namespace kelmora::imaging
