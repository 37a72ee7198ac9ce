// SPDX-License-Identifier: MIT
// Baseline Huffman coding of kept blocks into a scan's bytes, bit for bit as libjpeg's own
// encoder writes them: a 0 stuffed after each 0xFF, the last byte padded with ones. A part of the
// picture can be coded at the same time as the part before it, starting at the bit where that
// part will end (its length follows from its symbol counts), and the two are then joined.
#pragma once

#include "convert/encoder/block_store.h"
#include "convert/encoder/chunked_buffer.h"
#include "convert/encoder/huffman_counts.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <jpeglib.h>
#include <span>
#include <vector>

namespace kelmora::convert {

// Each symbol's code and its length in bits (0 for a symbol the table leaves out).
struct HuffmanCode {
    std::array<std::uint16_t, 256> code{};
    std::array<std::uint8_t, 256> length{};
};

// The canonical code of a table, as libjpeg derives it.
HuffmanCode huffmanCodeOf(const JHUFF_TBL& table);

// The bits that symbols of these counts take in this code, their value bits included.
std::uint64_t codedBits(const SymbolCounts& counts, const HuffmanCode& code, bool dcSymbols);

// The order of the blocks of an MCU by component, and each component's codes.
struct ScanLayout {
    int blocksInMcu = 0;
    std::array<int, C_MAX_BLOCKS_IN_MCU> componentOfBlock{};
    std::array<const HuffmanCode*, MAX_COMPONENTS> dc{};
    std::array<const HuffmanCode*, MAX_COMPONENTS> ac{};
};

// A part of a scan's bytes. Its bits past the last whole byte are in `tail` unless the part ends
// the scan, whose last byte is padded.
struct ScanPart {
    ChunkedBuffer<std::uint8_t> bytes{64 * 1024, 4 * 1024 * 1024};
    std::uint64_t bits = 0; // the blocks' bits, the leading ones not counted
    std::uint8_t tail = 0;
    int tailBits = 0;
    bool complete = true; // false where memory ran out before every block was coded
};

// Codes `blocks`, the first coded against `previousDc`, after `leadingBits` (0-7) bits that the
// part before leaves in its last byte: zeros in their place in the first byte.
void codeBlocks(BlockStore& blocks, const ScanLayout& layout,
                const std::array<int, MAX_COMPONENTS>& previousDc, int leadingBits, bool endsScan,
                ScanPart& out);

// The whole scan in order: `first`, then `second` (if any), coded after it with leadingBits =
// first.tailBits, whose first byte takes first's tail.
std::vector<std::span<const std::uint8_t>> joinScan(ScanPart& first, ScanPart* second);

} // namespace kelmora::convert
