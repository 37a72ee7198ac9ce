// SPDX-License-Identifier: MIT
#include "fileio/in_place.h"

#include "fileio/read_all.h"
#include "fileio/write_all.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace kelmora::fileio {
namespace {

// Attributes that the system gives every new file by its own policy (a security label) are
// not the old file's own.
bool ownAttribute(std::string_view name) {
    return !name.starts_with("security.");
}

} // namespace

bool carriesMoreThanItsBytes(int fd, const struct stat& info) {
    if (info.st_nlink > 1) {
        return true;
    }
    const ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size <= 0) {
        return false; // none, or a file system without attributes
    }
    std::vector<char> names(static_cast<std::size_t>(size));
    const ssize_t got = ::flistxattr(fd, names.data(), names.size());
    if (got < 0) {
        return true; // they changed under us: keep whatever they are
    }
    for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
        const std::string_view name(names.data() + at);
        if (ownAttribute(name)) {
            return true;
        }
        at += name.size() + 1;
    }
    return false;
}

FileFailure overwriteInPlace(int target, int content) {
    struct stat info {};
    if (::fstat(content, &info) != 0) {
        return {"cannot hold the new content", errno};
    }
    const off_t length = info.st_size;
    // Reserved without changing the old file's length; a file system that cannot reserve is
    // written as it is.
    if (length > 0 && ::fallocate(target, FALLOC_FL_KEEP_SIZE, 0, length) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS) {
        return {"cannot reserve room for the new content", errno};
    }
    if (::lseek(content, 0, SEEK_SET) != 0 || ::lseek(target, 0, SEEK_SET) != 0) {
        return {"cannot be written in place", errno};
    }
    if (const FileFailure copied = copyAll(content, target); copied.failed()) {
        return {"cannot be written in place", copied.error};
    }
    if (::ftruncate(target, length) != 0) {
        return {"cannot be written in place", errno};
    }
    if (::fsync(target) != 0) {
        return {"cannot flush the new content", errno};
    }
    return {};
}

} // namespace kelmora::fileio
