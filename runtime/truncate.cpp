// SPDX-License-Identifier: MIT
#include "runtime/runtime.h"

#include <cmath>
#include <limits>

namespace kelmora {

std::int64_t TruncateToInt64(double value) {
    // The conversion itself truncates in C++ regardless of the rounding mode; only the range
    // needs guarding, since an out-of-range conversion is undefined.
    constexpr double kLimit = 9223372036854775808.0; // 2^63
    if (std::isnan(value) || value >= kLimit || value < -kLimit) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(value);
}

} // namespace kelmora
