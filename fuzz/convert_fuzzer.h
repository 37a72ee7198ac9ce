// SPDX-License-Identifier: MIT
// One libFuzzer target per converter reader: the input is the source file; when the reader
// accepts it, every row is read, on the reader's own thread where the converter decodes there.
#pragma once

#include "convert/readers/reader_table.h"

#include <cstdio>
#include <vector>

namespace kelmora::convert {

// Reads every row the reader gives for the input as a whole file.
inline void convertAll(Accept accept, const std::uint8_t* data, std::size_t size) {
    std::FILE* file = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (file == nullptr) {
        return;
    }
    // Metadata and alpha asked for: the command line's reading, a superset of ConvertImageFile's.
    SourceFile source{
        file, size, {.metadata = true, .alpha = true, .thumbnailBox = {}, .threads = 0}};
    if (auto accepted = acceptWith(readerOf(accept), source)) {
        auto& rows = *accepted;
        std::vector<std::uint8_t> row(static_cast<std::size_t>(rows->width) *
                                      bytesPerPixel(rows->form));
        for (int y = 0; y < rows->height && rows->readRow(row); ++y) {
        }
    }
    std::fclose(file);
}

} // namespace kelmora::convert

#define KELMORA_CONVERT_FUZZER(accept)                                                             \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {            \
        kelmora::convert::convertAll(&kelmora::convert::accept, data, size);                       \
        return 0;                                                                                  \
    }
