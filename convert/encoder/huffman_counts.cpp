// SPDX-License-Identifier: MIT
#include "convert/encoder/huffman_counts.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kelmora::convert {
namespace {

// The natural-order index of each zig-zag position.
constexpr std::array<std::uint8_t, 64> kNaturalOrder = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// For each byte of a natural-order bit mask (its index) and each value of that byte, the same
// bits at their zig-zag positions: eight lookups turn a whole mask around.
struct ZigZagBits {
    std::array<std::array<std::uint64_t, 256>, 8> ofByte{};

    constexpr ZigZagBits() {
        std::array<int, 64> zigZagOf{};
        for (int k = 0; k < 64; ++k) {
            zigZagOf[kNaturalOrder[k]] = k;
        }
        for (int index = 0; index < 8; ++index) {
            for (int value = 0; value < 256; ++value) {
                std::uint64_t bits = 0;
                for (int bit = 0; bit < 8; ++bit) {
                    if ((value >> bit & 1) != 0) {
                        bits |= std::uint64_t{1} << zigZagOf[index * 8 + bit];
                    }
                }
                ofByte[index][value] = bits;
            }
        }
    }
};

constexpr ZigZagBits kZigZagBits;

// Bit k set where the coefficient at zig-zag position k is not zero.
std::uint64_t nonZeroInZigZag(const std::int16_t* block) {
    std::uint64_t natural = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (int half = 0; half < 4; ++half) {
        const auto* rows = reinterpret_cast<const __m128i*>(block + 16 * half);
        // Saturation keeps every value that is not zero away from zero.
        const __m128i packed = _mm_packs_epi16(_mm_loadu_si128(rows), _mm_loadu_si128(rows + 1));
        const auto zeros =
            static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(packed, zero)));
        natural |= std::uint64_t{~zeros & 0xFFFFu} << (16 * half);
    }
#else
    for (int i = 0; i < 64; ++i) {
        natural |= std::uint64_t{block[i] != 0} << i;
    }
#endif
    std::uint64_t zigZag = 0;
    for (int index = 0; index < 8; ++index) {
        zigZag |= kZigZagBits.ofByte[index][(natural >> (8 * index)) & 0xFF];
    }
    return zigZag;
}

} // namespace

int countBlockSymbols(const std::int16_t* block, int previousDc, SymbolCounts& dc, SymbolCounts& ac,
                      std::int16_t* acValues, std::uint64_t& acNonZero) {
    const int dcCategory = sizeCategory(block[0] - previousDc);
    if (dcCategory > kLargestDcCategory) {
        return kRefusedBlock;
    }
    const std::int16_t* const firstValue = acValues;
    ++dc[dcCategory];
    acNonZero = nonZeroInZigZag(block) & ~std::uint64_t{1};
    std::uint64_t pending = acNonZero;
    int previous = 0; // the zig-zag position of the last coefficient coded, the DC at first
    while (pending != 0) {
        const int position = std::countr_zero(pending);
        pending &= pending - 1;
        const int run = position - previous - 1;
        ac[0xF0] += run >> 4; // sixteen zeros each
        const std::int16_t value = block[kNaturalOrder[position]];
        const int category = sizeCategory(value);
        if (category > kLargestAcCategory) {
            return kRefusedBlock;
        }
        ++ac[((run & 15) << 4) + category];
        *acValues++ = value;
        previous = position;
    }
    if (previous < 63) {
        ++ac[0]; // end of block
    }
    return static_cast<int>(acValues - firstValue);
}

} // namespace kelmora::convert
