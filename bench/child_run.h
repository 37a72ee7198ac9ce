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
};

// Runs `command` (searched on PATH) with its output sent to /dev/null; says on stderr when it
// could not be started or did not exit with 0.
ChildRun runChild(const std::vector<std::string>& command);

} // namespace kelmora::bench
