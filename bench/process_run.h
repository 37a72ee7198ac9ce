// SPDX-License-Identifier: MIT
// Runs a command as a process of its own and measures it whole: wall time and its own peak
// resident memory.
#pragma once

#include <string>
#include <vector>

namespace kelmora::bench {

struct ProcessMeasure {
    double milliseconds = 0;
    double peakMebibytes = 0;
    int exitStatus = -1; // -1 when it did not start or end normally
};

// Quiet: the command's standard output and error go to /dev/null.
ProcessMeasure runProcess(const std::vector<std::string>& command);

} // namespace kelmora::bench
