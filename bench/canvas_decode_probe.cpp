// SPDX-License-Identifier: MIT
// Decodes one file as the canvases do (under each of their requests), so that a benchmark can
// time it and read its peak memory as a process of its own. Exit 0 for a picture, 1 otherwise.
#include "fuzz/canvas_requests.h"
#include "imaging/canvas_decoders.h"

#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    bool pictures = true;
    for (const auto& request : kelmora::fuzz::kCanvasRequests) {
        pictures = kelmora::imaging::decodeCanvasPicture(bytes, request).ready() && pictures;
    }
    return pictures ? 0 : 1;
}
