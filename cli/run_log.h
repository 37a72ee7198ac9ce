// SPDX-License-Identifier: MIT
// --log: one JSON object a line for each SOURCE, added as each finishes, so that a batch system
// can account for every file and retry the ones that failed.
#pragma once

#include "cli/status.h"
#include "fileio/file_descriptor.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace kelmora::cli {

// Appended only: a worker process sends these as numbers.
enum class Finish { Converted, Skipped, Failed, Damaged };

struct FinishedConversion {
    const std::string& source;
    const std::string& target;
    Finish finish;
    const Outcome& outcome;
    std::chrono::milliseconds took;
};

// The line for one finished conversion, without its newline:
// {"source":…,"target":…,"status":"converted"|"skipped"|"damaged"|"failed","exit":N,
//  "reason":…,"milliseconds":N,"input_bytes":N,"output_bytes":N}; reason is null unless it
// failed or was damaged, and a byte count is null where it is not known.
std::string logLine(const FinishedConversion& finished);

class RunLog {
public:
    // Opened for appending, made where missing: a resumed run adds its lines to the first run's.
    // Check failure() for a file that cannot be opened.
    explicit RunLog(const std::string& name);

    // Writes the line whole, in one call, so that other writers of the file (another run's
    // workers) cannot split it.
    void add(const std::string& line);

    // After the first failed write, nothing more is written, and this says why.
    std::optional<Outcome> failure() const;

private:
    std::string name_;
    fileio::FileDescriptor file_;
    bool startOnNewLine_ = false;
    mutable std::mutex mutex_;
    std::optional<Outcome> failure_;
};

} // namespace kelmora::cli
