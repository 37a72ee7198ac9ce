// SPDX-License-Identifier: MIT
#include "fileio/scratch_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace kelmora::fileio {

std::string temporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && folder[0] != '\0' ? folder : P_tmpdir;
}

FileDescriptor scratchFile() {
    const std::string folder = temporaryFolder();
    FileDescriptor unnamed(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (unnamed.valid() || (errno != EOPNOTSUPP && errno != EISDIR)) {
        return unnamed;
    }
    // A file system that takes no unnamed files (overlayfs before Linux 6.6): a named one, its
    // name removed at once.
    std::string name = folder + "/kelmora-XXXXXX";
    FileDescriptor named(::mkostemp(name.data(), O_CLOEXEC));
    if (named.valid()) {
        ::unlink(name.c_str());
    }
    return named;
}

} // namespace kelmora::fileio
