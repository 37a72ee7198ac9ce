// SPDX-License-Identifier: MIT
// The C API's memory path: bytes read through fmemopen (no descriptor, so no reader reads at two
// places) into a JPEG in memory, every reader and the metadata kept. The input's length picks
// grey output, a background and a thumbnail box, so that the seeds stay whole files.
#include "capi/kelmora_convert.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kelmora_options options;
    kelmora_options_init(&options);
    options.grayscale = (size & 1) != 0 ? 1 : 0;
    options.has_background = (size & 2) != 0 ? 1 : 0;
    options.background_rgb = 0x336699;
    if ((size & 4) != 0) {
        options.max_width = static_cast<int>(size % 53) + 1;
        options.max_height = static_cast<int>(size % 29) + 1;
    }
    kelmora_buffer jpeg{};
    const kelmora_result result = kelmora_convert_memory(data, size, &options, &jpeg);
    // A JPEG exactly when converted, and a reason exactly when not.
    if ((result.code == KELMORA_CONVERTED) != (jpeg.data != nullptr && jpeg.size > 0) ||
        (result.code == KELMORA_CONVERTED) != (result.reason[0] == '\0')) {
        std::abort();
    }
    kelmora_buffer_free(&jpeg);
    return 0;
}
