// SPDX-License-Identifier: MIT
// How an encoding ended, whichever way the encoder took (jpeg_writer.h, coefficient_encoder.h).
#pragma once

namespace kelmora::convert {

enum class EncodeResult { Written, SourceFailed, TargetFailed };

} // namespace kelmora::convert
