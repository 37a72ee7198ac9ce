// SPDX-License-Identifier: MIT
// The compress object that writes the JPEG: its markers from libjpeg, its Huffman tables made
// from symbol counts, and a scan coded beforehand: the second half of the encoder in
// coefficient_encoder.h.
#pragma once

#include "convert/encoder/compress_setup.h"
#include "convert/encoder/huffman_counts.h"
#include "imaging/jpeg_glue.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

namespace kelmora::convert {

// The largest sampling factors of a set-up compress object: an MCU row is 8 times the vertical
// one in pixel rows.
struct Sampling {
    int horizontal = 1;
    int vertical = 1;
};

Sampling largestSampling(const jpeg_compress_struct& info);

// The settings of every compress object but libjpeg's own path: one pass, standard tables.
EncoderSettings singlePass(const EncoderSettings& settings);

// The compress object that writes the file, and the coefficient arrays libjpeg's transcoder
// takes: sized for the picture but never written, so never given memory by the kernel, as the
// scan is coded beforehand.
struct CoefficientWriter {
    jpeg_compress_struct info{};
    imaging::JpegErrorManager errors{};
    std::array<jvirt_barray_ptr, MAX_COMPONENTS> arrays{};
    bool created = false;

    CoefficientWriter() = default;
    CoefficientWriter(const CoefficientWriter&) = delete;
    CoefficientWriter& operator=(const CoefficientWriter&) = delete;
    ~CoefficientWriter();
};

// Sets the writer up for the whole picture and makes its coefficient arrays, sized as libjpeg's
// own coefficient buffer is (whole MCUs). False when libjpeg cannot.
bool prepareWriter(CoefficientWriter& writer, std::FILE* target, int width, int height,
                   const RowRoute& route, const EncoderSettings& settings);

// Each table's counts: the sum over the components that use it.
using TableCounts = std::array<SymbolCounts, NUM_HUFF_TBLS>;

// The writer's Huffman tables from the counts; false on an error.
bool makeTables(CoefficientWriter& writer, TableCounts& dc, TableCounts& ac);

// The file: libjpeg's markers, the metadata, and `scan` as the entropy-coded data, coded with the
// writer's tables. False on an error (the target cannot be written).
bool writeJpeg(CoefficientWriter& writer, const std::vector<std::span<const std::uint8_t>>& scan,
               const Metadata& metadata);

} // namespace kelmora::convert
