// SPDX-License-Identifier: MIT
#include "cli/system_call_filter.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sched.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace kelmora::cli {
namespace {

struct FilterDeleter {
    void operator()(void* filter) const { seccomp_release(filter); }
};
using Filter = std::unique_ptr<void, FilterDeleter>;

// Allowed whatever their arguments. openat, linkat, renameat2, unlinkat and the like reach only
// what Landlock leaves; the rest act on descriptors already held or on the process itself.
// A category a line reads better than one call a line.
// clang-format off
constexpr int kAllowed[] = {
    // Memory.
    SCMP_SYS(brk), SCMP_SYS(mmap), SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(mprotect),
    SCMP_SYS(madvise),
    // Descriptors held.
    SCMP_SYS(read), SCMP_SYS(write), SCMP_SYS(pread64), SCMP_SYS(pwrite64), SCMP_SYS(readv),
    SCMP_SYS(writev), SCMP_SYS(preadv), SCMP_SYS(pwritev), SCMP_SYS(lseek), SCMP_SYS(close),
    SCMP_SYS(fstat), SCMP_SYS(newfstatat), SCMP_SYS(statx), SCMP_SYS(fsync), SCMP_SYS(fdatasync),
    SCMP_SYS(ftruncate), SCMP_SYS(fallocate), SCMP_SYS(fcntl), SCMP_SYS(flock), SCMP_SYS(dup),
    SCMP_SYS(dup3), SCMP_SYS(fchmod), SCMP_SYS(fchown), SCMP_SYS(flistxattr),
    SCMP_SYS(fgetxattr), SCMP_SYS(fsetxattr), SCMP_SYS(fremovexattr),
    // Names, within what Landlock leaves: the target, its new file, its folder.
    SCMP_SYS(openat), SCMP_SYS(linkat), SCMP_SYS(renameat2), SCMP_SYS(rename), SCMP_SYS(unlink),
    SCMP_SYS(unlinkat), SCMP_SYS(readlink), SCMP_SYS(readlinkat), SCMP_SYS(getcwd),
    SCMP_SYS(access), SCMP_SYS(faccessat), SCMP_SYS(faccessat2), SCMP_SYS(lstat), SCMP_SYS(stat),
    SCMP_SYS(umask),
    // Threads.
    SCMP_SYS(futex), SCMP_SYS(set_robust_list), SCMP_SYS(rseq), SCMP_SYS(gettid),
    SCMP_SYS(sched_yield), SCMP_SYS(sched_getaffinity), SCMP_SYS(membarrier),
    // Time.
    SCMP_SYS(clock_gettime), SCMP_SYS(clock_getres), SCMP_SYS(gettimeofday),
    SCMP_SYS(clock_nanosleep), SCMP_SYS(nanosleep),
    // Signals, and the process's own facts.
    SCMP_SYS(rt_sigaction), SCMP_SYS(rt_sigprocmask), SCMP_SYS(rt_sigreturn), SCMP_SYS(sigaltstack),
    SCMP_SYS(restart_syscall), SCMP_SYS(getpid), SCMP_SYS(getuid), SCMP_SYS(geteuid),
    SCMP_SYS(getgid), SCMP_SYS(getegid), SCMP_SYS(getrandom), SCMP_SYS(sysinfo),
    SCMP_SYS(getrusage), SCMP_SYS(exit), SCMP_SYS(exit_group),
};

// What only an attacker would do: reach the network or another process, or become another
// program.
constexpr int kKilling[] = {
    SCMP_SYS(socket), SCMP_SYS(socketpair), SCMP_SYS(connect), SCMP_SYS(execve),
    SCMP_SYS(execveat), SCMP_SYS(ptrace), SCMP_SYS(process_vm_readv), SCMP_SYS(process_vm_writev),
};
// clang-format on

int rulesOf(void* filter) {
    for (const int call : kAllowed) {
        if (const int failed = seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0)) {
            return failed;
        }
    }
    for (const int call : kKilling) {
        if (const int failed = seccomp_rule_add(filter, SCMP_ACT_KILL_PROCESS, call, 0)) {
            return failed;
        }
    }
    // A thread, but not a process: glibc starts threads with clone3, whose flags a filter cannot
    // see, so clone3 says it is not there and glibc falls back to clone.
    if (const int failed = seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0)) {
        return failed;
    }
    if (const int failed =
            seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(clone), 1,
                             SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD))) {
        return failed;
    }
    // isatty, which standard output's buffering asks; no other request of a device.
    if (const int failed = seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(ioctl), 1,
                                            SCMP_A1(SCMP_CMP_EQ, TCGETS))) {
        return failed;
    }
    // Reading the process's own limits, not setting them.
    if (const int failed = seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(prlimit64), 2,
                                            SCMP_A0(SCMP_CMP_EQ, 0), SCMP_A2(SCMP_CMP_EQ, 0))) {
        return failed;
    }
    // A signal only to this process's own threads (abort and raise).
    return seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(tgkill), 1,
                            SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(::getpid())));
}

} // namespace

int filterSystemCalls() {
    const Filter filter(seccomp_init(SCMP_ACT_ERRNO(EPERM)));
    if (!filter) {
        return ENOMEM;
    }
    if (const int failed = seccomp_attr_set(filter.get(), SCMP_FLTATR_CTL_TSYNC, 1)) {
        return -failed;
    }
    // A binary tree of the call numbers rather than libseccomp's default linear list: the list
    // runs every listed call's test before a low-numbered one like pread64, and a bitmap row
    // reader makes thousands of those (the 24 MP bitmap conversion took 5-7 % longer).
    // Without the attribute (libseccomp < 2.5) the list is kept; it filters the same calls.
    (void)seccomp_attr_set(filter.get(), SCMP_FLTATR_CTL_OPTIMIZE, 2);
    if (const int failed = rulesOf(filter.get())) {
        return -failed;
    }
    if (const int failed = seccomp_load(filter.get())) {
        return -failed;
    }
    return 0;
}

} // namespace kelmora::cli
