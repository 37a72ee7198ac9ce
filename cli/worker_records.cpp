// SPDX-License-Identifier: MIT
#include "cli/worker_records.h"

#include "base/byte_cursor.h"

namespace kelmora::cli {
namespace {

// index, finish, status, input bytes (flag, count), output bytes (flag, count), milliseconds,
// the message's length; then the message.
constexpr std::size_t kFixedPart = 8 + 1 + 4 + (1 + 8) + (1 + 8) + 8 + 4;
// A failure line names a file and says why: a path is at most 4,096 bytes.
constexpr std::uint32_t kLongestMessage = 16384;

// Writes the low `size` bytes of value, least significant first: 0x0102 with size 4 gives 02 01 00
// 00. Higher bytes are dropped, so each caller passes a size its value fits.
void put(std::string& bytes, std::uint64_t value, int size) {
    for (int n = 0; n < size; ++n) {
        bytes += static_cast<char>(value >> (8 * n) & 0xff);
    }
}

// Always nine bytes, a flag then the count, so the record's fixed part keeps its length; an empty
// count is written as flag 0 and eight zero bytes.
void putCount(std::string& bytes, const std::optional<std::uint64_t>& count) {
    put(bytes, count ? 1 : 0, 1);
    put(bytes, count.value_or(0), 8);
}

// Two little-endian halves, the low one first, matching put's byte order for the 8-byte fields.
std::uint64_t u64le(base::ByteCursor& cursor) {
    const std::uint64_t low = cursor.u32le();
    return low | std::uint64_t{cursor.u32le()} << 32;
}

bool knownStatus(std::int32_t status) {
    return status == kExitConverted || status == kExitSourceMissing || status == kExitDamaged ||
           status == kExitSourceUnreadable || status == kExitTargetNotWritten;
}

// A converted or skipped file ends with 0, a damaged one with 2, a failed one with a failure's.
bool fitsFinish(std::int32_t status, Finish finish) {
    // The default case covers every finish other than Converted, Skipped and Damaged: the status
    // must be neither 0 nor the damaged one.
    switch (finish) {
    case Finish::Converted:
    case Finish::Skipped:
        return status == kExitConverted;
    case Finish::Damaged:
        return status == kExitDamaged;
    default:
        return status != kExitConverted && status != kExitDamaged;
    }
}

} // namespace

std::string encodeRecord(const WorkerRecord& record) {
    const Done& done = record.done;
    std::string bytes;
    put(bytes, record.index, 8);
    put(bytes, static_cast<std::uint64_t>(done.finish), 1);
    put(bytes, static_cast<std::uint32_t>(done.outcome.status), 4);
    putCount(bytes, done.outcome.inputBytes);
    putCount(bytes, done.outcome.outputBytes);
    put(bytes, static_cast<std::uint64_t>(done.took.count()), 8);
    // Capped here so that every message written passes the decoder's kLongestMessage check.
    const std::string message = done.outcome.message.substr(0, kLongestMessage);
    put(bytes, message.size(), 4);
    return bytes + message;
}

Decoded decodeRecord(std::span<const std::uint8_t> bytes, std::size_t first, std::size_t last,
                     WorkerRecord& record, std::size_t& used) {
    // Under 43 bytes not even the fixed part is complete.
    if (bytes.size() < kFixedPart) {
        return Decoded::NeedMore;
    }
    base::ByteCursor cursor(bytes);
    const std::uint64_t index = u64le(cursor);
    const std::uint8_t finish = cursor.u8();
    const auto status = cursor.s32le();
    std::optional<std::uint64_t> counts[2];
    for (std::optional<std::uint64_t>& count : counts) {
        const std::uint8_t known = cursor.u8();
        const std::uint64_t value = u64le(cursor);
        // A flag other than 0 or 1 is refused; with flag 0 the count stays empty whatever its
        // eight bytes hold.
        if (known > 1) {
            return Decoded::Malformed;
        }
        if (known == 1) {
            count = value;
        }
    }
    const std::uint64_t took = u64le(cursor);
    const std::uint32_t length = cursor.u32le();
    // The header is judged before the message is waited for, so a bad one is refused at once
    // rather than after up to 16,384 more bytes. A took above INT64_MAX would turn negative as
    // milliseconds.
    if (index < first || index >= last || finish > static_cast<std::uint8_t>(Finish::Damaged) ||
        !knownStatus(status) || !fitsFinish(status, static_cast<Finish>(finish)) ||
        length > kLongestMessage || took > INT64_MAX) {
        return Decoded::Malformed;
    }
    if (cursor.remaining() < length) {
        return Decoded::NeedMore;
    }
    const std::span<const std::uint8_t> message = cursor.take(length);
    record.index = static_cast<std::size_t>(index);
    record.done.finish = static_cast<Finish>(finish);
    record.done.outcome = Outcome(status, std::string(message.begin(), message.end()));
    record.done.outcome.inputBytes = counts[0];
    record.done.outcome.outputBytes = counts[1];
    record.done.took = std::chrono::milliseconds(static_cast<std::int64_t>(took));
    // A 10-byte message gives used = 43 + 10 = 53.
    used = kFixedPart + length;
    return Decoded::Record;
}

} // namespace kelmora::cli
