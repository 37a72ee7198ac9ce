// SPDX-License-Identifier: MIT
// How the encoder writes a JPEG: what the caller sets, apart from the writer itself.
#pragma once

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
    // The threads the encoding may keep busy, those of the source's rows included: two halves of
    // a picture are encoded at once only where both fit. 0: every core this process may use.
    int threads = 0;
};

} // namespace kelmora::convert
