// SPDX-License-Identifier: MIT
#include "cli/batch_report.h"

#include <gtest/gtest.h>

namespace kelmora::cli {
namespace {

TEST(ReadableDuration, SecondsUnderAMinuteThenMinutesAndHours) {
    struct Case {
        double seconds;
        const char* text;
    };
    // Under a minute one decimal is shown. 59.96 rounds to 60.0 and so is shown as 1:00, which
    // means rounding happens before the form is chosen. 3599.4 rounds down to 59:59, and a
    // negative duration reads as zero.
    const Case cases[] = {
        {0.0, "0.0 s"},   {4.24, "4.2 s"},   {59.94, "59.9 s"},   {59.96, "1:00"},
        {725.0, "12:05"}, {3599.4, "59:59"}, {3723.0, "1:02:03"}, {-1.0, "0.0 s"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readableDuration(std::chrono::duration<double>(c.seconds)), c.text) << c.seconds;
    }
}

} // namespace
} // namespace kelmora::cli
