// SPDX-License-Identifier: MIT
#include "convert/cli_target_reason.h"

#include "convert/cli_status.h"
#include "fileio/file_descriptor.h"
#include "fileio/regular_file.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace kelmora::cli {
namespace {

// A file with no write bit is read-only for everyone, root included, as the replacement holds.
constexpr mode_t kAnyWriteBit = S_IWUSR | S_IWGRP | S_IWOTH;

std::string folderOf(const std::string& target) {
    // A bare file name has no parent, so its folder is the current one.
    const std::string folder = std::filesystem::path(target).parent_path().string();
    return folder.empty() ? "." : folder;
}

} // namespace

// Checks in the order the write would meet them: the existing target's kind, its write bits,
// opening and locking it, then the folder; the generic text is left when none fails.
std::string targetFailureReason(const std::string& target) {
    struct stat info {};
    if (::stat(target.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            return systemReason(EISDIR);
        }
        if (!S_ISREG(info.st_mode)) {
            return "not a regular file";
        }
        if ((info.st_mode & kAnyWriteBit) == 0) {
            return systemReason(EACCES);
        }
        const fileio::FileDescriptor old(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK));
        if (!old.valid()) {
            return systemReason(errno);
        }
        // A lock held elsewhere is reported as another writer.
        if (!fileio::lockWholeFile(old.get(), true)) {
            return "another program is writing it";
        }
    } else if (errno != ENOENT) {
        return systemReason(errno);
    }
    const std::string folder = folderOf(target);
    // Creating the new file needs write and search permission on the folder.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        return systemReason(errno);
    }
    return "could not be written";
}

} // namespace kelmora::cli
