// One libFuzzer target per canvas decoder: each input is decoded as canvases need it: the top-left
// corner of a large canvas and of the inner canvas, and shrunk to fit the outer one. (A whole
// decode is bounded only by the caps, 2^28 pixels, which would spend the run on allocation.)
#pragma once

#include "imaging/canvas_decoders.h"

#include <cstddef>
#include <cstdint>

#define KELMORA_CANVAS_FUZZER(decoder)                                                             \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {            \
        const std::span<const std::uint8_t> bytes(data, size);                                     \
        kelmora::imaging::decoder(bytes, {.maxWidth = 4096, .maxHeight = 4096});                   \
        kelmora::imaging::decoder(bytes, {.maxWidth = 129, .maxHeight = 208});                     \
        kelmora::imaging::decoder(bytes, {.fitWidth = 140, .fitHeight = 224});                     \
        return 0;                                                                                  \
    }
