// SPDX-License-Identifier: MIT
// The converter's result codes, shared by ConvertImageFile and every other caller of the core.
#pragma once

namespace kelmora {

inline constexpr int kConverted = 1;
inline constexpr int kSourceMissing = -1;
inline constexpr int kSourceUnreadable = -3;
inline constexpr int kTargetNotWritten = -4;
inline constexpr int kInvalidArguments = -7;

} // namespace kelmora
