// SPDX-License-Identifier: MIT
#include "convert/encoder/scan_coder.h"

#include <bit>
#include <cstring>

namespace kelmora::convert {
namespace {

// Room for the bytes of any one block: at most 64 codes of 27 bits, every byte 0xFF and stuffed.
constexpr std::size_t kBlockRoom = 512;

// A zero byte that lasts as long as the program, for joinScan to point at where a joined byte
// becomes 0xFF.
constexpr std::uint8_t kStuffedZero = 0;

// Whether any byte of the word is 0xFF, which must be followed by a stuffed 0.
bool hasByteFF(std::uint64_t word) {
    const std::uint64_t inverted = ~word;
    // Inverting turns each 0xFF byte into 0x00. The well-known zero-byte test that follows is
    // nonzero exactly when some byte of the inverted word is zero.
    return ((inverted - 0x0101010101010101u) & ~inverted & 0x8080808080808080u) != 0;
}

// A value's bits in its size category: negative values as libjpeg writes them, one less.
std::uint32_t valueBits(int value, int category) {
    // For a negative value, value - 1 cut to `category` bits gives its one's complement: -3 in
    // category 2 becomes -4, low bits 00, where 3 gives 11.
    const int bits = value < 0 ? value - 1 : value;
    return static_cast<std::uint32_t>(bits) & ((1u << category) - 1);
}

} // namespace

HuffmanCode huffmanCodeOf(const JHUFF_TBL& table) {
    HuffmanCode result;
    // Within a length, the symbols of huffval take consecutive codes, and each longer length
    // appends a 0 bit. With bits[2] = 2 and bits[3] = 1 the codes are 00, 01, then 100. `k < 256`
    // keeps huffval's index in range.
    unsigned code = 0;
    int k = 0;
    for (int length = 1; length <= 16; ++length) {
        for (int i = 0; i < table.bits[length] && k < 256; ++i, ++k) {
            const UINT8 symbol = table.huffval[k];
            result.code[symbol] = static_cast<std::uint16_t>(code++);
            result.length[symbol] = static_cast<std::uint8_t>(length);
        }
        code <<= 1;
    }
    return result;
}

std::uint64_t codedBits(const SymbolCounts& counts, const HuffmanCode& code, bool dcSymbols) {
    std::uint64_t bits = 0;
    for (int symbol = 0; symbol < 256; ++symbol) {
        // A DC symbol is its own category, so it is the count of value bits; an AC symbol keeps
        // that count in its low four bits. E.g. AC symbol 0x23 seen 5 times with a 4-bit code
        // gives 5 * (4 + 3) = 35.
        const auto valueLength = static_cast<std::uint64_t>(dcSymbols ? symbol : symbol & 15);
        bits += static_cast<std::uint64_t>(counts[static_cast<std::size_t>(symbol)]) *
                (code.length[static_cast<std::size_t>(symbol)] + valueLength);
    }
    return bits;
}

void codeBlocks(BlockStore& blocks, const ScanLayout& layout,
                const std::array<int, MAX_COMPONENTS>& previousDc, int leadingBits, bool endsScan,
                ScanPart& out) {
    std::array<int, MAX_COMPONENTS> lastDc = previousDc;
    // The bits not yet written are the low (64 - free) of `pending`.
    std::uint64_t pending = 0;
    // The leadingBits count as held zeros at the top of the first word, so that joinScan can OR
    // the part before's tail into them.
    int free = 64 - leadingBits;
    std::uint64_t bits = 0;
    std::span<std::uint8_t> room = out.bytes.room(kBlockRoom);
    if (room.empty()) {
        out.complete = false;
        return;
    }
    std::uint8_t* at = room.data();
    std::uint8_t* end = at + room.size();

    const auto writeByte = [&](std::uint8_t byte) {
        *at++ = byte;
        if (byte == 0xFF) {
            *at++ = 0;
        }
    };
    const auto writeWord = [&](std::uint64_t word) {
        if (hasByteFF(word)) {
            for (int shift = 56; shift >= 0; shift -= 8) {
                writeByte(static_cast<std::uint8_t>(word >> shift));
            }
        } else {
            const std::uint64_t bigEndian = __builtin_bswap64(word);
            std::memcpy(at, &bigEndian, sizeof bigEndian);
            at += sizeof bigEndian;
        }
    };
    // `value` holds exactly `size` bits (at most 27).
    const auto put = [&](std::uint32_t value, int size) {
        bits += static_cast<std::uint64_t>(size);
        // size == free takes the else branch with rest = 0 and writes a full word. E.g. free = 5,
        // size = 9: five bits end the word, four stay held, free = 60.
        if (size < free) {
            pending = (pending << size) | value;
            free -= size;
        } else {
            // The bits above the word's end stay in `pending` but are shifted out before they
            // could be written again.
            const int rest = size - free;
            pending = (pending << free) | (std::uint64_t{value} >> rest);
            writeWord(pending);
            pending = value;
            free = 64 - rest;
        }
    };

    int b = 0;
    blocks.forEachBlock([&](const BlockStore::Block& block) {
        if (!out.complete) {
            return;
        }
        // A block's bytes are written without checks, so kBlockRoom bytes must be free before each
        // block. Otherwise the bytes so far go to the buffer and a new room is taken.
        if (static_cast<std::size_t>(end - at) < kBlockRoom) {
            out.bytes.take(static_cast<std::size_t>(at - room.data()));
            room = out.bytes.room(kBlockRoom);
            if (room.empty()) {
                out.complete = false;
                return;
            }
            at = room.data();
            end = at + room.size();
        }
        const int c = layout.componentOfBlock[static_cast<std::size_t>(b)];
        // b cycles through the MCU's blocks, so blocks must arrive in MCU order, starting at an
        // MCU's first block.
        b = b + 1 == layout.blocksInMcu ? 0 : b + 1;
        const HuffmanCode& dc = *layout.dc[static_cast<std::size_t>(c)];
        const HuffmanCode& ac = *layout.ac[static_cast<std::size_t>(c)];

        const int difference = block.dc - lastDc[static_cast<std::size_t>(c)];
        lastDc[static_cast<std::size_t>(c)] = block.dc;
        // E.g. last DC 100, this DC 97: difference -3, category 2, value bits 00, written with the
        // category's code in one put.
        const int dcCategory = sizeCategory(difference);
        put(static_cast<std::uint32_t>(dc.code[static_cast<std::size_t>(dcCategory)])
                    << dcCategory |
                valueBits(difference, dcCategory),
            dc.length[static_cast<std::size_t>(dcCategory)] + dcCategory);

        std::uint64_t positions = block.acNonZero;
        const std::int16_t* value = block.acValues;
        int previous = 0;
        while (positions != 0) {
            const int position = std::countr_zero(positions);
            positions &= positions - 1;
            // Zeros since the last coefficient; position 0 is the DC. E.g. position 20 after 0:
            // run 19, so one 0xF0 for sixteen zeros, then run 3 in the symbol's high nibble.
            int run = position - previous - 1;
            for (; run >= 16; run -= 16) {
                put(ac.code[0xF0], ac.length[0xF0]);
            }
            const int category = sizeCategory(*value);
            const auto symbol = static_cast<std::size_t>((run << 4) + category);
            put(static_cast<std::uint32_t>(ac.code[symbol]) << category |
                    valueBits(*value, category),
                ac.length[symbol] + category);
            ++value;
            previous = position;
        }
        // No end of block where position 63 was coded; a block with no AC values gets only this.
        if (previous < 63) {
            put(ac.code[0], ac.length[0]); // end of block
        }
    });

    if (!out.complete) {
        return;
    }
    int held = 64 - free;
    // Only the scan's last byte is padded, with ones: held = 13 takes 3 ones and two bytes follow.
    // Otherwise the 0-7 leftover bits become the tail.
    if (endsScan && held % 8 != 0) {
        const int padding = 8 - held % 8;
        pending = (pending << padding) | ((1u << padding) - 1);
        held += padding;
    }
    for (; held >= 8; held -= 8) {
        writeByte(static_cast<std::uint8_t>(pending >> (held - 8)));
    }
    out.bytes.take(static_cast<std::size_t>(at - room.data()));
    out.bits = bits;
    out.tail = static_cast<std::uint8_t>(pending & ((1u << held) - 1));
    out.tailBits = held;
}

std::vector<std::span<const std::uint8_t>> joinScan(ScanPart& first, ScanPart* second) {
    std::vector<std::span<const std::uint8_t>> scan;
    for (const std::span<std::uint8_t> part : first.bytes.parts()) {
        scan.emplace_back(part);
    }
    if (second == nullptr) {
        return scan;
    }
    std::vector<std::span<std::uint8_t>> rest = second->bytes.parts();
    // The first part's tail goes to the top of second's first byte, which is changed in place,
    // given on its own, then dropped from second's parts.
    if (first.tailBits > 0 && !rest.empty()) {
        // The first byte was coded with zeros where the tail goes, so it was never 0xFF itself.
        std::uint8_t& shared = rest.front().front();
        shared = static_cast<std::uint8_t>(shared | first.tail << (8 - first.tailBits));
        scan.emplace_back(&shared, 1);
        // The OR can make the byte 0xFF, which second's coding never stuffed. E.g. a 3-bit tail
        // 101 ORs in 0xA0.
        if (shared == 0xFF) {
            scan.emplace_back(&kStuffedZero, 1);
        }
        rest.front() = rest.front().subspan(1);
    }
    for (const std::span<std::uint8_t> part : rest) {
        if (!part.empty()) {
            scan.emplace_back(part);
        }
    }
    return scan;
}

} // namespace kelmora::convert
