// SPDX-License-Identifier: MIT
#include "cli/landlock_rules.h"

#include "fileio/file_descriptor.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/syscall.h>
#include <unistd.h>

// Debian 12's kernel headers stop at ABI 2; the values of later ABIs are fixed by the kernel's.
#ifndef LANDLOCK_ACCESS_FS_TRUNCATE
#define LANDLOCK_ACCESS_FS_TRUNCATE (1ULL << 14)
#endif
#ifndef LANDLOCK_ACCESS_FS_IOCTL_DEV
#define LANDLOCK_ACCESS_FS_IOCTL_DEV (1ULL << 15)
#endif
#ifndef LANDLOCK_ACCESS_NET_BIND_TCP
#define LANDLOCK_ACCESS_NET_BIND_TCP (1ULL << 0)
#define LANDLOCK_ACCESS_NET_CONNECT_TCP (1ULL << 1)
#endif
#ifndef LANDLOCK_SCOPE_ABSTRACT_UNIX_SOCKET
#define LANDLOCK_SCOPE_ABSTRACT_UNIX_SOCKET (1ULL << 0)
#define LANDLOCK_SCOPE_SIGNAL (1ULL << 1)
#endif

namespace kelmora::cli {
namespace {

// The ruleset's attribute as ABI 6 defines it; an older kernel is given only the fields it knows
// (the size passed says which).
struct RulesetAttributes {
    std::uint64_t handledAccessFs;
    std::uint64_t handledAccessNet;
    std::uint64_t scoped;
};

constexpr std::uint64_t kAbi1Rights =
    LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_READ_FILE |
    LANDLOCK_ACCESS_FS_READ_DIR | LANDLOCK_ACCESS_FS_REMOVE_DIR | LANDLOCK_ACCESS_FS_REMOVE_FILE |
    LANDLOCK_ACCESS_FS_MAKE_CHAR | LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG |
    LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO | LANDLOCK_ACCESS_FS_MAKE_BLOCK |
    LANDLOCK_ACCESS_FS_MAKE_SYM;

// Every file-system right the kernel of that ABI can take away.
std::uint64_t fileSystemRightsOf(int abi) {
    std::uint64_t rights = kAbi1Rights;
    if (abi >= 2) {
        rights |= LANDLOCK_ACCESS_FS_REFER;
    }
    if (abi >= 3) {
        rights |= LANDLOCK_ACCESS_FS_TRUNCATE;
    }
    if (abi >= 5) {
        rights |= LANDLOCK_ACCESS_FS_IOCTL_DEV;
    }
    return rights;
}

// What the output folders keep: a new file (unnamed, then linked; or named, then renamed over the
// target), a target written in place, and the folder opened to flush it. Reading files is not
// among them: the new file is opened write-only.
constexpr std::uint64_t kWritingRights =
    LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_MAKE_REG | LANDLOCK_ACCESS_FS_REMOVE_FILE |
    LANDLOCK_ACCESS_FS_READ_DIR | LANDLOCK_ACCESS_FS_TRUNCATE;

constexpr std::uint64_t kReadingRights =
    LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR | LANDLOCK_ACCESS_FS_EXECUTE;

int abiVersion() {
    const long version =
        ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    return version < 0 ? 0 : static_cast<int>(version);
}

// A rule that lets `rights` (within what the ruleset handles) beneath `folder`; a folder that
// cannot be opened gets none, and then nothing can be written there.
bool addFolder(int ruleset, const std::string& folder, std::uint64_t rights) {
    const fileio::FileDescriptor handle(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!handle.valid()) {
        return errno == ENOENT || errno == ENOTDIR || errno == EACCES;
    }
    landlock_path_beneath_attr beneath{};
    beneath.allowed_access = rights;
    beneath.parent_fd = handle.get();
    return ::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &beneath, 0) == 0;
}

} // namespace

LandlockOutcome restrictFileSystem(const FileSystemRules& rules) {
    const int abi = abiVersion();
    if (abi == 0) {
        return {};
    }
    const std::uint64_t handled = fileSystemRightsOf(abi);
    RulesetAttributes attributes{handled, 0, 0};
    std::size_t size = sizeof(std::uint64_t);
    if (abi >= 4) {
        // No port may be bound or connected to (the system-call filter stops sockets anyway).
        attributes.handledAccessNet =
            LANDLOCK_ACCESS_NET_BIND_TCP | LANDLOCK_ACCESS_NET_CONNECT_TCP;
        size = 2 * sizeof(std::uint64_t);
    }
    if (abi >= 6) {
        // No signal to a process outside, nor a connection to an abstract socket.
        attributes.scoped = LANDLOCK_SCOPE_ABSTRACT_UNIX_SOCKET | LANDLOCK_SCOPE_SIGNAL;
        size = sizeof attributes;
    }
    const fileio::FileDescriptor ruleset(
        static_cast<int>(::syscall(SYS_landlock_create_ruleset, &attributes, size, 0)));
    if (!ruleset.valid()) {
        return {abi, errno};
    }
    for (const std::string& folder : rules.writable) {
        if (!addFolder(ruleset.get(), folder, kWritingRights & handled)) {
            return {abi, errno};
        }
    }
    if (!rules.scratch.empty() &&
        !addFolder(ruleset.get(), rules.scratch,
                   (kWritingRights | LANDLOCK_ACCESS_FS_READ_FILE) & handled)) {
        return {abi, errno};
    }
    if (rules.readAnything && !addFolder(ruleset.get(), "/", kReadingRights & handled)) {
        return {abi, errno};
    }
    if (::syscall(SYS_landlock_restrict_self, ruleset.get(), 0) != 0) {
        return {abi, errno};
    }
    return {abi, 0};
}

} // namespace kelmora::cli
