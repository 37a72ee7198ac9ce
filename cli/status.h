// SPDX-License-Identifier: MIT
// kelmora-convert's exit statuses, and the outcome of one conversion. With several sources the
// process ends with the highest status of the run.
#pragma once

#include "capi/kelmora_convert.h"

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

namespace kelmora::cli {

// The status of a conversion that ended with the library's `code`: 0 converted; the code itself
// for a damaged source (2, djpeg's status for a warning); for a failure, the code negated.
constexpr int exitStatusOf(int code) {
    if (code == KELMORA_CONVERTED) {
        return 0;
    }
    return code == KELMORA_CONVERTED_DAMAGED ? code : -code;
}

inline constexpr int kExitConverted = exitStatusOf(KELMORA_CONVERTED);
inline constexpr int kExitSourceMissing = exitStatusOf(KELMORA_SOURCE_MISSING);
// Converted as the reader decoded it, but the source is damaged.
inline constexpr int kExitDamaged = exitStatusOf(KELMORA_CONVERTED_DAMAGED);
inline constexpr int kExitSourceUnreadable = exitStatusOf(KELMORA_SOURCE_UNREADABLE);
inline constexpr int kExitTargetNotWritten = exitStatusOf(KELMORA_TARGET_NOT_WRITTEN);
inline constexpr int kExitInvalidArguments = exitStatusOf(KELMORA_INVALID_ARGUMENTS);

struct Outcome {
    Outcome() = default;
    Outcome(int status, std::string message)
        : status(status)
        , message(std::move(message)) {}

    int status = kExitConverted;
    // On failure, the line for standard error: which file, and why.
    std::string message;
    // The source's and the JPEG's sizes, where they are known.
    std::optional<std::uint64_t> inputBytes;
    std::optional<std::uint64_t> outputBytes;
};

// The status a run ends with when two of its files ended with these: the higher one, but damage
// below every failure (a missing SOURCE, 1, is worse than a damaged one, 2).
inline int worseStatus(int a, int b) {
    const auto rank = [](int status) { return status == kExitDamaged ? 1 : status * 2; };
    return rank(a) >= rank(b) ? a : b;
}

// The system's text for an error number (strerror's), safe to call from several threads.
inline std::string systemReason(int error) {
    return std::generic_category().message(error);
}

} // namespace kelmora::cli
