// SPDX-License-Identifier: MIT
// without_landlock PROGRAM ARGUMENT...: runs PROGRAM where the Landlock system calls fail with
// ENOSYS, as on a kernel older than 5.13 or one built without it.
#include <cerrno>
#include <cstdio>
#include <seccomp.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: without_landlock PROGRAM [ARGUMENT]...\n", stderr);
        return 64;
    }
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
    if (filter == nullptr ||
        seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(landlock_create_ruleset), 0) !=
            0 ||
        seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(landlock_add_rule), 0) != 0 ||
        seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(landlock_restrict_self), 0) !=
            0 ||
        seccomp_load(filter) != 0) {
        std::perror("without_landlock: seccomp");
        return 70;
    }
    seccomp_release(filter);
    ::execv(argv[1], argv + 1);
    std::perror("without_landlock: execv");
    return 127;
}
