// SPDX-License-Identifier: MIT
// The compress object that writes the JPEG from coefficient arrays it holds, with Huffman tables
// made from symbol counts: the second half of the encoder in coefficient_encoder.h.
#pragma once

#include "convert/compress_setup.h"
#include "convert/huffman_counts.h"
#include "imaging/jpeg_glue.h"

#include <array>
#include <cstdio>

namespace kelmora::convert {

// Each component's blocks in the writer's coefficient arrays, a block row at a time; with no
// target, nowhere (no rows), and only the counts are taken.
struct CoefficientPlanes {
    std::array<JBLOCKARRAY, MAX_COMPONENTS> rows{};
    std::array<JDIMENSION, MAX_COMPONENTS> height{};
    std::array<JDIMENSION, MAX_COMPONENTS> width{};
};

// The largest sampling factors of a set-up compress object: an MCU row is 8 times the vertical
// one in pixel rows.
struct Sampling {
    int horizontal = 1;
    int vertical = 1;
};

Sampling largestSampling(const jpeg_compress_struct& info);

// The settings of every compress object but libjpeg's own path: one pass, standard tables.
EncoderSettings singlePass(const EncoderSettings& settings);

// The compress object that writes the file, and the coefficient arrays it writes from.
struct CoefficientWriter {
    jpeg_compress_struct info{};
    imaging::JpegErrorManager errors{};
    std::array<jvirt_barray_ptr, MAX_COMPONENTS> arrays{};
    CoefficientPlanes planes;
    bool created = false;

    CoefficientWriter() = default;
    CoefficientWriter(const CoefficientWriter&) = delete;
    CoefficientWriter& operator=(const CoefficientWriter&) = delete;
    ~CoefficientWriter();
};

// Sets the writer up for the whole picture and makes its coefficient arrays, sized as libjpeg's
// own coefficient buffer is (whole MCUs), on huge pages where the system gives them. False when
// libjpeg cannot (the memory is not there).
bool prepareWriter(CoefficientWriter& writer, std::FILE* target, int width, int height,
                   const RowRoute& route, const EncoderSettings& settings);

// Each table's counts: the sum over the components that use it.
using TableCounts = std::array<SymbolCounts, NUM_HUFF_TBLS>;

// The tables from the counts, then the coefficients and the metadata; false on an error.
bool writeCoefficients(CoefficientWriter& writer, TableCounts& dc, TableCounts& ac,
                       const Metadata& metadata);

} // namespace kelmora::convert
