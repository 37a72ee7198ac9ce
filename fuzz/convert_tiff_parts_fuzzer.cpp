// SPDX-License-Identifier: MIT
// A TIFF read in two parts, each through a libtiff handle of its own (the input in a file with a
// descriptor), against the whole-picture reading in order: the same result and the same JPEG.
#include "convert/jpeg_writer.h"
#include "convert/tiff_reader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

using kelmora::convert::EncodeResult;
using kelmora::convert::TiffReading;

struct Converted {
    bool accepted = false;
    EncodeResult result = EncodeResult::SourceFailed;
    std::vector<std::uint8_t> jpeg;
};

Converted convert(std::FILE* file, std::size_t size, TiffReading reading) {
    Converted converted;
    kelmora::convert::SourceFile source{file, size, {}};
    auto accepted = kelmora::convert::acceptTiff(source, reading);
    if (!accepted) {
        return converted;
    }
    converted.accepted = true;
    char* buffer = nullptr;
    std::size_t bytes = 0;
    std::FILE* out = open_memstream(&buffer, &bytes);
    converted.result = kelmora::convert::encodeJpeg(**accepted, out, {});
    accepted->reset();
    std::fclose(out);
    converted.jpeg.assign(buffer, buffer + bytes);
    std::free(buffer);
    return converted;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* memory = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (memory == nullptr) {
        return 0;
    }
    const Converted whole = convert(memory, size, TiffReading::WholePicture);
    std::fclose(memory);

    const int fd = ::memfd_create("tiff", MFD_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    std::FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr || ::write(fd, data, size) != static_cast<ssize_t>(size)) {
        if (file != nullptr) {
            std::fclose(file);
        } else {
            ::close(fd);
        }
        return 0;
    }
    const Converted inParts = convert(file, size, TiffReading::AsStored);
    std::fclose(file);
    if (whole.accepted != inParts.accepted || whole.result != inParts.result ||
        (whole.result == EncodeResult::Written && whole.jpeg != inParts.jpeg)) {
        __builtin_trap();
    }
    return 0;
}
