// One libFuzzer target per canvas decoder: each input is decoded whole, and again as a canvas
// would need it (the top-left corner only, and shrunk to fit).
#pragma once

#include "imaging/canvas_decoders.h"

#include <cstddef>
#include <cstdint>

#define KELMORA_CANVAS_FUZZER(decoder)                                                             \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {            \
        const std::span<const std::uint8_t> bytes(data, size);                                     \
        kelmora::imaging::decoder(bytes, {});                                                      \
        kelmora::imaging::decoder(bytes, {.maxWidth = 129, .maxHeight = 208});                     \
        kelmora::imaging::decoder(bytes, {.fitWidth = 140, .fitHeight = 224});                     \
        return 0;                                                                                  \
    }
