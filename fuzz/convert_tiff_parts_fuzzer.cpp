// SPDX-License-Identifier: MIT
// A TIFF read in two parts, each through a libtiff handle of its own (the input in a file with a
// descriptor), against the whole-picture reading in order: the same result and the same JPEG.
#include "convert/readers/tiff_reader.h"
#include "tests/support/memory_conversion.h"

#include <cstdint>
#include <cstdio>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

using kelmora::convert::TiffReading;

std::function<kelmora::convert::Accepted(kelmora::convert::SourceFile&)>
tiffReading(TiffReading reading) {
    return [reading](kelmora::convert::SourceFile& source) {
        return kelmora::convert::acceptTiff(source, reading);
    };
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> tiff(data, data + size);
    const kelmora::testing::Conversion whole =
        kelmora::testing::convertInMemory(tiff, tiffReading(TiffReading::WholePicture));

    const int fd = ::memfd_create("tiff", MFD_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    std::FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr) {
        ::close(fd);
        return 0;
    }
    if (::write(fd, data, size) != static_cast<ssize_t>(size)) {
        std::fclose(file);
        return 0;
    }
    const kelmora::testing::Conversion inParts =
        kelmora::testing::convertOpenFile(file, size, tiffReading(TiffReading::AsStored), {});
    std::fclose(file);
    if (whole.result != inParts.result ||
        (whole.result == kelmora::testing::Result::Converted && whole.jpeg != inParts.jpeg)) {
        __builtin_trap();
    }
    return 0;
}
