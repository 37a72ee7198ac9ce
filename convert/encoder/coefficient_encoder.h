// SPDX-License-Identifier: MIT
// JPEG with optimized Huffman tables, byte for byte what libjpeg's own two passes write, in less
// time: libjpeg converts, downsamples and transforms the rows in a single pass, our own entropy
// step keeps each block in the writer's coefficient arrays and counts its symbols, and libjpeg
// then writes those coefficients with the tables the counts give. Where the source can be read
// at two places, the two halves of the picture go through on two threads.
#pragma once

#include "convert/encoder/compress_setup.h"
#include "convert/encoder/encode_result.h"
#include "convert/readers/row_source.h"

#include <cstdio>

namespace kelmora::convert {

// Whether these settings can be encoded so: baseline (not progressive) optimized coding, with a
// libjpeg whose internal entropy encoder this build knows.
bool ownStatisticsCanEncode(const EncoderSettings& settings);

// As encodeJpeg (jpeg_writer.h), whose results it gives for the same source and target.
EncodeResult encodeWithOwnStatistics(RowSource& source, std::FILE* target,
                                     const EncoderSettings& settings, const RowRoute& route);

} // namespace kelmora::convert
