// SPDX-License-Identifier: MIT
// Encodes rows from a source as a baseline JFIF file.
#pragma once

#include "convert/row_source.h"

#include <cstdio>

namespace kelmora::convert {

struct EncoderSettings {
    bool grayscale = false;
    int quality = 75;
    bool optimizeCoding = true;
    int smoothing = 0;
    bool progressive = false;
    // The luma's sampling factors against the chroma's (2 x 2 is 4:2:0, 1 x 1 is 4:4:4), for a
    // colour JPEG.
    int lumaSamplingH = 2;
    int lumaSamplingV = 2;
    // Optimized tables from symbols counted by our own encoder (coefficient_encoder.h), whose
    // output is byte for byte libjpeg's. Off: libjpeg's own two passes, the reference.
    bool ownStatistics = true;
};

enum class EncodeResult { Written, SourceFailed, TargetFailed };

// Reads every row of the source and writes the JPEG to `target`. With no target (nullptr) the
// rows are still read and encoded, and the output is dropped: the caller learns whether the
// source decodes even when the target cannot be written.
EncodeResult encodeJpeg(RowSource& source, std::FILE* target, const EncoderSettings& settings);

} // namespace kelmora::convert
