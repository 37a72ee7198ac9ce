// SPDX-License-Identifier: MIT
#include "fileio/regular_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace kelmora::fileio {

FileDescriptor openRegularFile(const char* path, int flags, mode_t mode) {
    FileDescriptor file(::open(path, flags | O_NONBLOCK | O_CLOEXEC, mode));
    struct stat info {};
    if (!file.valid() || ::fstat(file.get(), &info) != 0) {
        return {};
    }
    if (!S_ISREG(info.st_mode)) {
        errno = EINVAL;
        return {};
    }
    // Reads and writes of a regular file block as usual; only the open had to be guarded.
    const int status = ::fcntl(file.get(), F_GETFL);
    if (status == -1 || ::fcntl(file.get(), F_SETFL, status & ~O_NONBLOCK) == -1) {
        return {};
    }
    return file;
}

bool lockWholeFile(int fd, bool forWriting) {
    struct flock lock {};
    lock.l_type = forWriting ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

} // namespace kelmora::fileio
