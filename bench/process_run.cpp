// SPDX-License-Identifier: MIT
#include "bench/process_run.h"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

// Passed to the child so it inherits this process's environment.
extern char** environ;

namespace kelmora::bench {

ProcessMeasure runProcess(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const std::string& part : command) {
        // posix_spawnp takes non-const char pointers; they point into `command`, which outlives
        // the call.
        argv.push_back(const_cast<char*>(part.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    // Standard output and error are reopened on /dev/null in the child only.
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    // Timing starts before the spawn, so process creation counts.
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        // An empty measure: 0 ms, 0 MiB and exit status -1.
        return {};
    }
    int status = 0;
    rusage usage{};
    // wait4 gives the child's own usage; ru_maxrss is in kibibytes on Linux, so 524288 becomes 512
    // MiB.
    wait4(child, &status, 0, &usage);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // A child ended by a signal reports -1.
    return {std::chrono::duration<double, std::milli>(elapsed).count(),
            static_cast<double>(usage.ru_maxrss) / 1024.0,
            WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

} // namespace kelmora::bench
