// libjpeg error handling for untrusted input: errors jump back to the caller's setjmp point and
// every message is discarded.
#pragma once

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

namespace kelmora::imaging {

struct JpegErrorManager {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    // Set when the data ended before the picture did (libjpeg only warns and pads).
    bool truncated;
};

// Sets up the manager and returns it for `info.err`. The caller must setjmp(errors.jump)
// before its first libjpeg call, and keep only trivially destructible locals after that point.
jpeg_error_mgr* silentJpegErrors(JpegErrorManager& errors);

} // namespace kelmora::imaging
