// SPDX-License-Identifier: MIT
// One libFuzzer target per canvas decoder: each input is decoded under every canvas request.
#pragma once

#include "fuzz/canvas_requests.h"
#include "imaging/canvas_decoders.h"

#include <cstddef>
#include <cstdint>

#define KELMORA_CANVAS_FUZZER(decoder)                                                             \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {            \
        for (const auto& request : kelmora::fuzz::kCanvasRequests) {                               \
            (void)kelmora::imaging::decoder({data, size}, request);                                \
        }                                                                                          \
        return 0;                                                                                  \
    }
