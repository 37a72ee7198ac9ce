// SPDX-License-Identifier: MIT
// The records a worker process sends about each conversion: read back as written, incomplete
// ones waited for at every cut, and every field a confined, perhaps hostile, worker could bend
// refused.
#include "cli/worker_records.h"

#include <gtest/gtest.h>

namespace kelmora::cli {
namespace {

std::span<const std::uint8_t> bytesOf(const std::string& text) {
    // A view without a copy: bytesOf(bytes + "more") below is still fine, because the temporary
    // lives until the end of that full expression.
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

WorkerRecord failed() {
    WorkerRecord record{7,
                        {Finish::Failed,
                         {kExitTargetNotWritten, "out/x.jpg: cannot be written"},
                         std::chrono::milliseconds(12)}};
    // A byte count is set, so the failed record also exercises a present count.
    record.done.outcome.inputBytes = 4096;
    return record;
}

TEST(WorkerRecords, ReadBackAsWrittenAndWaitForTheRestAtEveryCut) {
    WorkerRecord converted{5, {Finish::Converted, {}, std::chrono::milliseconds(3)}};
    // 2^40 needs more than 32 bits, so the count must survive a wider encoding.
    converted.done.outcome.inputBytes = 1ULL << 40;
    converted.done.outcome.outputBytes = 0;
    const WorkerRecord skipped{9, {Finish::Skipped, {}, {}}};
    for (const WorkerRecord& sent : {converted, skipped, failed()}) {
        const std::string bytes = encodeRecord(sent);
        // Every proper prefix, the empty one included, must ask for more, never being refused or
        // read as a record.
        for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
            WorkerRecord read;
            std::size_t used = 0;
            // Going by the bent cases, 5 and 10 bound the accepted index: index 4 and index 10 are
            // refused, so the range runs from 5 up to but not including 10.
            EXPECT_EQ(decodeRecord(bytesOf(bytes).first(cut), 5, 10, read, used), Decoded::NeedMore)
                << cut;
        }
        WorkerRecord read;
        std::size_t used = 0;
        // The bytes after the record must be left unread, so `used` is the record's own length.
        ASSERT_EQ(decodeRecord(bytesOf(bytes + "more"), 5, 10, read, used), Decoded::Record);
        EXPECT_EQ(used, bytes.size());
        EXPECT_EQ(read.index, sent.index);
        EXPECT_EQ(read.done.finish, sent.done.finish);
        EXPECT_EQ(read.done.outcome.status, sent.done.outcome.status);
        EXPECT_EQ(read.done.outcome.message, sent.done.outcome.message);
        EXPECT_EQ(read.done.outcome.inputBytes, sent.done.outcome.inputBytes);
        EXPECT_EQ(read.done.outcome.outputBytes, sent.done.outcome.outputBytes);
        EXPECT_EQ(read.done.took, sent.done.took);
    }
}

struct Bent {
    const char* name;
    std::size_t offset;
    std::uint8_t value;
};

// The byte at `offset` of the failed record set to `value`.
class BentRecords : public ::testing::TestWithParam<Bent> {};

TEST_P(BentRecords, AreRefusedWhole) {
    std::string bytes = encodeRecord(failed());
    // Each bend changes a single byte of an otherwise whole record.
    bytes[GetParam().offset] = static_cast<char>(GetParam().value);
    WorkerRecord read;
    std::size_t used = 0;
    // Although the record is complete, a bent field must make it Malformed, not NeedMore.
    EXPECT_EQ(decodeRecord(bytesOf(bytes), 5, 10, read, used), Decoded::Malformed);
}

// Offsets: index 0, finish 8, status 9, input flag 13, output flag 22, milliseconds 31, message
// length 39.
INSTANTIATE_TEST_SUITE_P(
    Fields, BentRecords,
    ::testing::Values(Bent{"index_before_the_range", 0, 4}, Bent{"index_past_the_range", 0, 10},
                      Bent{"index_far_past", 7, 1}, Bent{"unknown_finish", 8, 3},
                      Bent{"unknown_status", 9, 2}, Bent{"converted_with_a_failure", 8, 0},
                      Bent{"count_flag_not_0_or_1", 13, 2}, Bent{"negative_milliseconds", 38, 0x80},
                      Bent{"message_longer_than_a_line", 41, 1}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kelmora::cli
