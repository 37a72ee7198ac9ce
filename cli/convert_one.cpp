// SPDX-License-Identifier: MIT
#include "cli/convert_one.h"

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace kelmora::cli {
namespace {

std::string nameOf(const std::string& operand, const char* standardStream) {
    return operand == "-" ? standardStream : operand;
}

// "NAME: step" and, where the system gave one, ": its reason".
std::string failureLine(const std::string& name, const kelmora_result& result) {
    std::string line = name + ": " + result.reason;
    if (result.error != 0) {
        line += ": " + systemReason(result.error);
    }
    return line;
}

Outcome outcomeOf(const std::string& source, const std::string& target,
                  const kelmora_result& result) {
    switch (result.code) {
    case KELMORA_CONVERTED:
        return {};
    case KELMORA_SOURCE_UNREADABLE: {
        // The readers' own reasons are for the library's callers; a user learns that the content
        // is not a picture this converter reads (and which kind, where it is a known format), or
        // that it changed under the reading.
        std::string line = nameOf(source, "standard input") + ": ";
        if (result.source_changed != 0) {
            line += result.reason;
        } else {
            line += "not a picture that can be read";
            if (result.unsupported_kind != 0) {
                line += std::string(": ") + result.reason + " is not supported";
            }
        }
        return {kExitSourceUnreadable, line};
    }
    default:
        return {kExitTargetNotWritten, failureLine(nameOf(target, "standard output"), result)};
    }
}

std::optional<std::uint64_t> sizeOf(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(info.st_size);
}

} // namespace

Outcome convertOpened(const std::string& source, int sourceFd, const std::string& target,
                      const kelmora_options& conversion) {
    const std::optional<std::uint64_t> inputBytes = sizeOf(sourceFd);
    const bool toStandardOutput = target == "-";
    Outcome outcome =
        outcomeOf(source, target,
                  kelmora_convert_descriptor(sourceFd, toStandardOutput ? nullptr : target.c_str(),
                                             STDOUT_FILENO, &conversion));
    outcome.inputBytes = inputBytes;
    struct stat written {};
    if (outcome.status == kExitConverted && !toStandardOutput &&
        ::stat(target.c_str(), &written) == 0) {
        outcome.outputBytes = static_cast<std::uint64_t>(written.st_size);
    }
    return outcome;
}

} // namespace kelmora::cli
