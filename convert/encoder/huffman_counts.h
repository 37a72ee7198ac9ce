// SPDX-License-Identifier: MIT
// The Huffman symbols of baseline JPEG blocks, counted as libjpeg's statistics pass counts them,
// for jpeg_gen_optimal_table.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>

namespace kelmora::convert {

// One table's counts: its 256 symbols and the slot libjpeg reserves after them.
using SymbolCounts = std::array<long, 257>;

// Baseline's largest size categories: a DC difference of 11 bits, an AC coefficient of 10.
inline constexpr int kLargestDcCategory = 11;
inline constexpr int kLargestAcCategory = 10;

// The bits of a value's magnitude: its size category.
inline int sizeCategory(int value) {
    return std::bit_width(static_cast<unsigned>(std::abs(value)));
}

// Counts the symbols of one block, stored in natural order, whose DC is coded against
// `previousDc`. The block's AC values that are not zero go to `acValues` (room for 63) in
// zig-zag order, their positions to the bits of `acNonZero` (bit k for zig-zag position k).
// Returns how many there are, or kRefusedBlock where a value is beyond baseline's categories
// (libjpeg's JERR_BAD_DCT_COEF); the counts are then of no use.
inline constexpr int kRefusedBlock = -1;
int countBlockSymbols(const std::int16_t* block, int previousDc, SymbolCounts& dc, SymbolCounts& ac,
                      std::int16_t* acValues, std::uint64_t& acNonZero);

} // namespace kelmora::convert
