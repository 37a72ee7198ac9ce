// SPDX-License-Identifier: MIT
// A PNG read by the command line's PNG reader (plain pictures inflated by ISA-L) against libpng's
// reading of the same bytes: the same result and the same JPEG.
#include "convert/readers/reader_table.h"
#include "tests/support/memory_conversion.h"

#include <cstdint>
#include <vector>

namespace {

kelmora::testing::Conversion convert(const std::vector<std::uint8_t>& png,
                                     kelmora::convert::Accept accept) {
    return kelmora::testing::convertInMemory(png, [accept](kelmora::convert::SourceFile& source) {
        return kelmora::convert::acceptWith(
            kelmora::convert::readerOf(accept, kelmora::convert::Decoding::OnOwnThread), source);
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> png(data, data + size);
    const kelmora::testing::Conversion libpng = convert(png, &kelmora::convert::acceptPng);
    const kelmora::testing::Conversion fast = convert(png, &kelmora::convert::acceptFastPng);
    if (libpng.result != fast.result ||
        (libpng.result == kelmora::testing::Result::Converted && libpng.jpeg != fast.jpeg)) {
        __builtin_trap();
    }
    return 0;
}
