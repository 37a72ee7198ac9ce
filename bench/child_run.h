// SPDX-License-Identifier: MIT
// A command run to its end as a child process, for benchmarks that compare whole processes.
#pragma once

#include <string>
#include <vector>

namespace kelmora::bench {

struct ChildRun {
    double milliseconds = 0;
    double cpuMilliseconds = 0; // user and system time, on every core
    double peakMebibytes = 0;   // the child's own peak resident memory
    bool succeeded = false;
    int exitStatus = -1; // -1 when it did not start or did not end by exiting
};

// Runs `command` (searched on PATH) with its output sent to /dev/null; says on stderr when it
// could not be started, or did not exit with 0 where `expectSuccess` (a refusal measured on
// purpose is quiet, and its standard error goes to /dev/null too).
ChildRun runChild(const std::vector<std::string>& command, bool expectSuccess = true);

} // namespace kelmora::bench
