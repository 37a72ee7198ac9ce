// SPDX-License-Identifier: MIT
// Encodes rows from a source as a baseline JFIF file.
#pragma once

#include "convert/encoder/encode_result.h"
#include "convert/encoder/encoder_settings.h"
#include "convert/readers/row_source.h"

#include <cstdio>

namespace kelmora::convert {

// Reads every row of the source and writes the JPEG to `target`. With no target (nullptr) the
// rows are still read and encoded, and the output is dropped: the caller learns whether the
// source decodes even when the target cannot be written.
EncodeResult encodeJpeg(RowSource& source, std::FILE* target, const EncoderSettings& settings);

} // namespace kelmora::convert
