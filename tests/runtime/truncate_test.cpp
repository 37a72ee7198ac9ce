// SPDX-License-Identifier: MIT
#include "runtime/runtime.h"

#include <cfenv>
#include <gtest/gtest.h>
#include <limits>

namespace kelmora {
namespace {

struct TruncationCase {
    double value;
    std::int64_t expected;
};

// The cases cover fractions of both signs, values past 32 bits, the largest integer a double holds
// exactly (2^53 − 1), and 1e300, which lies outside the int64 range and is expected to give the
// int64 minimum.
constexpr TruncationCase kCases[] = {
    {6.0, 6},
    {2.9, 2},
    {-2.9, -2},
    {-0.5, 0},
    {4294967298.75, 4294967298},   // beyond 32 bits
    {-4294967298.75, -4294967298}, // beyond 32 bits, negative
    {9007199254740991.0, 9007199254740991},
    {1e300, std::numeric_limits<std::int64_t>::min()}, // out of range, as the hardware answers
};

class TruncationUnderRoundingMode : public ::testing::TestWithParam<int> {};

TEST_P(TruncationUnderRoundingMode, RoundsTowardZeroAndKeepsTheMode) {
    const int mode = GetParam();
    // The caller's rounding mode is saved and put back at the end, so later tests run under it
    // again.
    const int saved = std::fegetround();
    ASSERT_EQ(std::fesetround(mode), 0);
    for (const TruncationCase& c : kCases) {
        volatile double input = c.value; // keep the compiler from folding the conversion
        EXPECT_EQ(TruncateToInt64(input), c.expected) << "value " << c.value;
        // Checked after every case: TruncateToInt64 must round toward zero whatever the mode is,
        // and must leave the mode as it found it.
        EXPECT_EQ(std::fegetround(), mode);
    }
    std::fesetround(saved);
}

INSTANTIATE_TEST_SUITE_P(AllModes, TruncationUnderRoundingMode,
                         ::testing::Values(FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO));

// A NaN gives the same int64 minimum that the out-of-range case expects.
TEST(Truncation, NotANumberGivesTheIndefiniteValue) {
    EXPECT_EQ(TruncateToInt64(std::numeric_limits<double>::quiet_NaN()),
              std::numeric_limits<std::int64_t>::min());
}

} // namespace
} // namespace kelmora
