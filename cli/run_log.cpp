// SPDX-License-Identifier: MIT
#include "cli/run_log.h"

#include "cli/json_text.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace kelmora::cli {
namespace {

const char* finishName(Finish finish) {
    switch (finish) {
    case Finish::Converted:
        return "converted";
    case Finish::Skipped:
        return "skipped";
    default:
        return "failed";
    }
}

std::string countOrNull(const std::optional<std::uint64_t>& count) {
    return count ? std::to_string(*count) : "null";
}

} // namespace

std::string logLine(const FinishedConversion& finished) {
    const Outcome& outcome = finished.outcome;
    std::string line = "{\"source\":" + jsonString(finished.source);
    line += ",\"target\":" + jsonString(finished.target);
    line += ",\"status\":\"" + std::string(finishName(finished.finish)) + "\"";
    line += ",\"exit\":" + std::to_string(outcome.status);
    line += ",\"reason\":";
    line += finished.finish == Finish::Failed ? jsonString(outcome.message) : "null";
    line += ",\"milliseconds\":" + std::to_string(finished.took.count());
    line += ",\"input_bytes\":" + countOrNull(outcome.inputBytes);
    line += ",\"output_bytes\":" + countOrNull(outcome.outputBytes);
    return line + "}";
}

RunLog::RunLog(const std::string& name)
    : name_(name)
    , file_(::open(name.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666)) {
    if (!file_.valid()) {
        failure_ = Outcome{kExitTargetNotWritten,
                           name + ": the log cannot be opened: " + systemReason(errno)};
    }
}

void RunLog::add(const std::string& line) {
    const std::lock_guard lock(mutex_);
    if (failure_) {
        return;
    }
    const std::string whole = line + "\n";
    const ssize_t written = ::write(file_.get(), whole.data(), whole.size());
    if (written != static_cast<ssize_t>(whole.size())) {
        // A short write is a full disk or a file-size limit; the next would say why.
        const int error = written < 0 ? errno : ENOSPC;
        failure_ = Outcome{kExitTargetNotWritten,
                           name_ + ": the log cannot be written: " + systemReason(error)};
    }
}

std::optional<Outcome> RunLog::failure() const {
    const std::lock_guard lock(mutex_);
    return failure_;
}

} // namespace kelmora::cli
