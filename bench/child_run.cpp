// SPDX-License-Identifier: MIT
#include "bench/child_run.h"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// The parent's environment, passed unchanged to the child.
extern char** environ;

namespace kelmora::bench {

ChildRun runChild(const std::vector<std::string>& command, bool expectSuccess) {
    std::vector<char*> argv;
    for (const std::string& part : command) {
        // posix_spawnp wants non-const char pointers. The strings are only read, and `command`
        // outlives the call.
        argv.push_back(const_cast<char*>(part.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout always goes to /dev/null. Its stderr is kept when success is expected, so
    // that real failures show their messages.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (!expectSuccess) {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    // The clock starts before the spawn, so the time includes the child's start-up.
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        return {};
    }
    int status = 0;
    rusage usage{};
    // wait4 blocks until this child ends and fills in its CPU times and its peak resident size.
    wait4(child, &status, 0, &usage);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // A child killed by a signal counts as failed, and its exit status is reported as -1.
    const bool succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!succeeded && expectSuccess) {
        std::fprintf(stderr, "%s failed\n", argv[0]);
    }
    const auto cpu = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_usec) / 1e3;
    };
    // ru_maxrss is in KiB on Linux.
    return {std::chrono::duration<double, std::milli>(elapsed).count(),
            cpu(usage.ru_utime) + cpu(usage.ru_stime),
            static_cast<double>(usage.ru_maxrss) / 1024.0, succeeded,
            WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

} // namespace kelmora::bench
