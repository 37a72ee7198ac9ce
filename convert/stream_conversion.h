// SPDX-License-Identifier: MIT
// Converts an open source file into JPEG bytes on a stream that is not a file to replace, such
// as standard output: the bytes go straight out, with no new file made beside a target.
#pragma once

#include "convert/jpeg_writer.h"

#include <cstdio>

namespace kelmora::convert {

// ConvertImageFile's result codes: kConverted, kSourceUnreadable or kTargetNotWritten. With
// kTargetNotWritten, writeError is the system's error number (0 when it gave none).
int convertToStream(int sourceFd, std::FILE* target, const EncoderSettings& settings,
                    int& writeError);

} // namespace kelmora::convert
