// SPDX-License-Identifier: MIT
// A PNG read by the command line's PNG reader (plain pictures inflated by ISA-L) against libpng's
// reading of the same bytes: the same result and the same JPEG.
#include "convert/command_line_readers.h"
#include "convert/jpeg_writer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using kelmora::convert::EncodeResult;

struct Converted {
    bool accepted = false;
    EncodeResult result = EncodeResult::SourceFailed;
    std::vector<std::uint8_t> jpeg;
};

Converted convert(const std::uint8_t* data, std::size_t size, kelmora::convert::Accept accept) {
    Converted converted;
    std::FILE* file = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (file == nullptr) {
        return converted;
    }
    kelmora::convert::SourceFile source{file, size, {}};
    auto accepted =
        kelmora::convert::acceptWith({accept, kelmora::convert::Decoding::OnOwnThread}, source);
    if (accepted) {
        converted.accepted = true;
        char* buffer = nullptr;
        std::size_t bytes = 0;
        std::FILE* out = open_memstream(&buffer, &bytes);
        converted.result = kelmora::convert::encodeJpeg(**accepted, out, {});
        accepted->reset();
        std::fclose(out);
        converted.jpeg.assign(buffer, buffer + bytes);
        std::free(buffer);
    }
    std::fclose(file);
    return converted;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Converted libpng = convert(data, size, &kelmora::convert::acceptPng);
    const Converted fast = convert(data, size, &kelmora::convert::acceptFastPng);
    if (libpng.accepted != fast.accepted || libpng.result != fast.result ||
        (libpng.result == EncodeResult::Written && libpng.jpeg != fast.jpeg)) {
        __builtin_trap();
    }
    return 0;
}
