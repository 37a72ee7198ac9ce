// SPDX-License-Identifier: MIT
// A folder that takes no new file, as an ordinary user meets it. Root may create files in any
// folder, so a test run as root hands the folder and its files to nobody and, in a child process,
// becomes nobody before it writes.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <sys/types.h>
#include <unistd.h>

namespace kelmora::testing {

inline constexpr uid_t kNobody = 65534;

// Takes away the right to add files to `folder`; the files listed stay writable by their owner.
inline bool closeFolderToNewFiles(const std::filesystem::path& folder,
                                  std::initializer_list<std::filesystem::path> files) {
    if (::geteuid() == 0) {
        for (const std::filesystem::path& file : files) {
            if (::chown(file.c_str(), kNobody, kNobody) != 0) {
                return false;
            }
        }
        if (::chown(folder.c_str(), kNobody, kNobody) != 0) {
            return false;
        }
    }
    std::filesystem::permissions(
        folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                    std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
                    std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
    return true;
}

// In a child process: drops root, so that the folder's rights hold. False when that failed.
inline bool becomeOrdinaryUser() {
    return ::geteuid() != 0 || (::setgid(kNobody) == 0 && ::setuid(kNobody) == 0);
}

} // namespace kelmora::testing
