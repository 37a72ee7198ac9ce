// SPDX-License-Identifier: MIT
#include "cli/run_log.h"

#include "cli/json_text.h"
#include "cli/shown_name.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelmora::cli {
namespace {

const char* finishName(Finish finish) {
    switch (finish) {
    case Finish::Converted:
        return "converted";
    case Finish::Skipped:
        return "skipped";
    case Finish::Damaged:
        return "damaged";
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
    const bool said = finished.finish == Finish::Failed || finished.finish == Finish::Damaged;
    line += said ? jsonString(outcome.message) : "null";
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
                           shownName(name) + ": the log cannot be opened: " + systemReason(errno)};
        return;
    }
    // A log that ends inside a line (an earlier run stopped mid-write by hand or by a crash)
    // gets its own line ended before the first new record, which would otherwise be glued on.
    struct stat info {};
    char last = '\n';
    if (::fstat(file_.get(), &info) == 0 && info.st_size > 0) {
        const int reader = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (reader >= 0) {
            if (::pread(reader, &last, 1, info.st_size - 1) != 1) {
                last = '\n';
            }
            ::close(reader);
        }
    }
    startOnNewLine_ = last != '\n';
}

void RunLog::add(const std::string& line) {
    const std::lock_guard lock(mutex_);
    if (failure_) {
        return;
    }
    const std::string whole = (startOnNewLine_ ? "\n" : "") + line + "\n";
    const ssize_t written = ::write(file_.get(), whole.data(), whole.size());
    if (written == static_cast<ssize_t>(whole.size())) {
        startOnNewLine_ = false;
        return;
    }
    if (written != static_cast<ssize_t>(whole.size())) {
        // A short write is a full disk or a file-size limit; the next would say why. The part
        // written is taken back, so that every record in the log is whole.
        const int error = written < 0 ? errno : ENOSPC;
        struct stat info {};
        if (written > 0 && ::fstat(file_.get(), &info) == 0 && info.st_size >= written) {
            if (::ftruncate(file_.get(), info.st_size - written) != 0) {
                startOnNewLine_ = true;
            }
        }
        failure_ =
            Outcome{kExitTargetNotWritten,
                    shownName(name_) + ": the log cannot be written: " + systemReason(error)};
    }
}

std::optional<Outcome> RunLog::failure() const {
    const std::lock_guard lock(mutex_);
    return failure_;
}

} // namespace kelmora::cli
