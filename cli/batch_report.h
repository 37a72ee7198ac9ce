// SPDX-License-Identifier: MIT
// What a run says on standard error while it goes: each failure on a line of its own, a progress
// line updated in place when standard error is a terminal, and a summary at the end.
#pragma once

#include "cli/run_log.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

namespace kelmora::cli {

struct ReportSettings {
    std::size_t total = 0;
    // The line of files done, files a second and time left, redrawn a few times a second.
    bool progress = false;
    // One line at the end: converted, damaged, skipped and failed, and the time taken.
    bool summary = false;
};

class BatchReport {
public:
    explicit BatchReport(const ReportSettings& settings);
    ~BatchReport();
    BatchReport(const BatchReport&) = delete;
    BatchReport& operator=(const BatchReport&) = delete;

    // Counts a finished conversion and says a failure or damage, from any worker.
    void finished(Finish finish, const Outcome& outcome);
    // Says a failure of the run itself (the log), as a line of its own.
    void say(const std::string& line);
    // Stops the progress line and writes the summary.
    void end();

private:
    void drawProgress();
    void clearProgress();
    void keepDrawing(const std::stop_token& stop);

    ReportSettings settings_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::size_t converted_ = 0;
    std::size_t damaged_ = 0;
    std::size_t skipped_ = 0;
    std::size_t failed_ = 0;
    bool drawn_ = false;
    bool ended_ = false;
    std::jthread drawer_;
};

// A duration as a person reads it: "4.2 s" under a minute, else "12:05" or "1:02:03".
std::string readableDuration(std::chrono::duration<double> duration);

} // namespace kelmora::cli
