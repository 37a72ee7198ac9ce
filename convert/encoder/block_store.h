// SPDX-License-Identifier: MIT
// The quantised blocks of a part of the picture in coding order, each kept as its DC, the zig-zag
// positions of its AC coefficients that are not zero, and those values: for a photograph at the
// usual qualities a fifth of the 128 bytes of a whole block, so that far less memory is touched.
#pragma once

#include "convert/encoder/chunked_buffer.h"

#include <cstdint>
#include <cstring>

namespace kelmora::convert {

class BlockStore {
public:
    // A block as kept: bit k of acNonZero is set where zig-zag position k (1-63) holds a value;
    // acValues are those values, in zig-zag order.
    struct Block {
        int dc;
        std::uint64_t acNonZero;
        const std::int16_t* acValues;
    };

    // Where the next block's AC values are to be written (there is room for all 63) before
    // keep() is called; null when there is no memory for them.
    std::int16_t* acValues() {
        if (static_cast<std::size_t>(end_ - next_) < kLargestRecord) {
            const std::span<std::int16_t> room = values_.room(kLargestRecord);
            if (room.empty()) {
                return nullptr;
            }
            next_ = room.data();
            end_ = room.data() + room.size();
        }
        return next_ + kHeader;
    }

    // Keeps the block whose `acCount` AC values were just written where acValues() said.
    void keep(std::int16_t dc, std::uint64_t acNonZero, int acCount) {
        std::memcpy(next_, &acNonZero, sizeof acNonZero);
        next_[kDc] = dc;
        next_[kAcCount] = static_cast<std::int16_t>(acCount);
        const std::size_t size = kHeader + static_cast<std::size_t>(acCount);
        values_.take(size);
        next_ += size;
    }

    // For about `blocks` blocks to come: room for them at once, where the content is usual.
    void expect(std::size_t blocks) { values_.expect(blocks * kUsualRecord); }

    // Calls f(const Block&) for each block kept, in order.
    template <typename F> void forEachBlock(F&& f) {
        for (const std::span<std::int16_t> part : values_.parts()) {
            const std::int16_t* at = part.data();
            const std::int16_t* const end = at + part.size();
            while (at < end) {
                Block block{at[kDc], 0, at + kHeader};
                std::memcpy(&block.acNonZero, at, sizeof block.acNonZero);
                at += kHeader + at[kAcCount];
                f(block);
            }
        }
    }

private:
    // The mask in four values, then the DC and the number of AC values (the mask's bits, kept
    // rather than counted again: a popcount instruction is not in every x86-64).
    static constexpr std::size_t kDc = 4;
    static constexpr std::size_t kAcCount = 5;
    static constexpr std::size_t kHeader = 6;
    static constexpr std::size_t kLargestRecord = kHeader + 63;
    // A photograph's block at the usual qualities.
    static constexpr std::size_t kUsualRecord = kHeader + 10;

    // In values of 2 bytes: the first chunk as expect() says (128 KiB without), each later one
    // twice its predecessor, up to 8 MiB.
    ChunkedBuffer<std::int16_t> values_{64 * 1024, 4 * 1024 * 1024};
    std::int16_t* next_ = nullptr;
    std::int16_t* end_ = nullptr;
};

} // namespace kelmora::convert
