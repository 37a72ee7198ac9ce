// SPDX-License-Identifier: MIT
// Opening only regular files, without ever waiting: a FIFO without a partner, a device or a
// socket would hold the opener or has no content to move, so the kind is checked on the open
// descriptor itself, never on a name that may change in between.
#pragma once

#include "fileio/file_descriptor.h"

#include <sys/stat.h>
#include <sys/types.h>

namespace kelmora::fileio {

// Opens `path` with `flags` (O_RDONLY or O_WRONLY, and O_CREAT with `mode`) and keeps the
// descriptor only when it is a regular file; invalid otherwise, with errno from the open or
// EINVAL for another kind of file.
FileDescriptor openRegularFile(const char* path, int flags, mode_t mode = 0666);

// Locks the whole file for this open file description (advisory, shared for reading, exclusive
// for writing); false when another holder conflicts.
bool lockWholeFile(int fd, bool forWriting);

// A file with no write bit at all is read-only for everyone, root included: nothing replaces it.
inline bool isReadOnly(const struct stat& info) {
    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

} // namespace kelmora::fileio
