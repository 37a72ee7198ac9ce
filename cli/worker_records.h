// SPDX-License-Identifier: MIT
// What a worker process (a chunk of a batch too large to hold open at once) tells the run about
// each conversion it finishes. The worker is confined and decodes untrusted pictures, so the run
// reads its records as untrusted bytes: bounded, checked, and refused whole when malformed.
#pragma once

#include "cli/prepared_conversion.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace kelmora::cli {

struct WorkerRecord {
    std::size_t index = 0;
    Done done;
};

std::string encodeRecord(const WorkerRecord& record);

enum class Decoded { Record, NeedMore, Malformed };

// Decodes the record at the front of `bytes`, for a worker given conversions [first, last):
// Record (with `used`, the bytes it took), NeedMore where the bytes stop inside it, Malformed
// where they cannot be one.
Decoded decodeRecord(std::span<const std::uint8_t> bytes, std::size_t first, std::size_t last,
                     WorkerRecord& record, std::size_t& used);

} // namespace kelmora::cli
