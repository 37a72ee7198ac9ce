// SPDX-License-Identifier: MIT
#include "cli/batch_report.h"

#include <cmath>
#include <cstdio>

namespace kelmora::cli {

// Counts how each conversion ended and reports on standard error: failure and damage messages on
// lines of their own, an optional progress line that a drawer thread redraws every 250 ms, and an
// optional summary line. One mutex guards the counters, the drawn_ and ended_ flags and every
// write to standard error, so a message first erases the progress line and then redraws it. The
// destructor calls end, so the drawer stops and the summary is written even without an explicit
// call.
std::string readableDuration(std::chrono::duration<double> duration) {
    const double seconds = std::max(0.0, duration.count());
    char text[32];
    // The cut is 59.95 rather than 60 because %.1f would print 59.97 as "60.0 s"; such values take
    // the minute form and print "1:00".
    if (seconds < 59.95) {
        std::snprintf(text, sizeof text, "%.1f s", seconds);
        return text;
    }
    // Rounded to whole seconds before splitting, so 3599.6 becomes 3600 and prints "1:00:00", not
    // "59:60".
    const auto whole = static_cast<long long>(std::llround(seconds));
    if (whole < 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                      whole % 60);
    }
    return text;
}

BatchReport::BatchReport(const ReportSettings& settings)
    : settings_(settings) {
    if (settings_.progress) {
        drawer_ = std::jthread([this](const std::stop_token& stop) { keepDrawing(stop); });
    }
}

BatchReport::~BatchReport() {
    end();
}

void BatchReport::keepDrawing(const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
        drawProgress();
        // The predicate never holds, so the wait ends only on timeout or a stop request; it
        // releases the mutex while waiting, letting finished and say run.
        wake_.wait_for(lock, stop, std::chrono::milliseconds(250), [] { return false; });
    }
}

void BatchReport::drawProgress() {
    const std::size_t done = converted_ + damaged_ + skipped_ + failed_;
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start_;
    std::string line =
        "\r" + std::to_string(done) + "/" + std::to_string(settings_.total) + " files";
    // Skipped until something is done, to avoid a zero rate; for example, 10 of 40 files done in 5
    // s gives 2.0 files/s and 30 / 2 = "15.0 s left".
    if (done > 0 && elapsed.count() > 0) {
        const double rate = static_cast<double>(done) / elapsed.count();
        char figure[32];
        std::snprintf(figure, sizeof figure, ", %.1f files/s", rate);
        line += figure;
        line += ", " +
                readableDuration(std::chrono::duration<double>(
                    static_cast<double>(settings_.total - done) / rate)) +
                " left";
    }
    // The rest of a longer line before it is erased.
    line += "\x1b[K";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    drawn_ = true;
}

void BatchReport::clearProgress() {
    if (drawn_) {
        // A carriage return and erase-to-end remove the progress line, so the next text starts at
        // column one.
        std::fputs("\r\x1b[K", stderr);
        drawn_ = false;
    }
}

void BatchReport::say(const std::string& line) {
    const std::lock_guard lock(mutex_);
    clearProgress();
    // One call, so that the line is never interleaved with another writer's.
    std::fputs(("kelmora-convert: " + line + "\n").c_str(), stderr);
    // After end, no progress line is drawn again under a late message.
    if (settings_.progress && !ended_) {
        drawProgress();
    }
}

void BatchReport::finished(Finish finish, const Outcome& outcome) {
    {
        const std::lock_guard lock(mutex_);
        // Any finish other than Converted, Skipped or Damaged counts as failed.
        ++(finish == Finish::Converted ? converted_
           : finish == Finish::Skipped ? skipped_
           : finish == Finish::Damaged ? damaged_
                                       : failed_);
    }
    // This is outside the locked block because say takes the same non-recursive mutex.
    if (finish == Finish::Failed || finish == Finish::Damaged) {
        say(outcome.message);
    }
}

void BatchReport::end() {
    // The drawer is joined before the mutex is taken, because joining while holding the mutex
    // would leave the drawer blocked on the lock forever.
    if (drawer_.joinable()) {
        drawer_.request_stop();
        drawer_.join();
    }
    const std::lock_guard lock(mutex_);
    // A second call, such as the destructor's after an explicit end, writes nothing.
    if (ended_) {
        return;
    }
    ended_ = true;
    clearProgress();
    if (settings_.summary) {
        const std::string line = "kelmora-convert: " + std::to_string(converted_) + " converted, " +
                                 std::to_string(damaged_) + " damaged, " +
                                 std::to_string(skipped_) + " skipped, " + std::to_string(failed_) +
                                 " failed in " +
                                 readableDuration(std::chrono::steady_clock::now() - start_) + "\n";
        std::fputs(line.c_str(), stderr);
    }
}

} // namespace kelmora::cli
