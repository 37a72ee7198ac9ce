// SPDX-License-Identifier: MIT
// The command line's whole reading over a file: every reader, the metadata it keeps (an ICC
// profile is parsed by LittleCMS to decide whether it fits), the background and the encoder.
// The input's length picks grey output, a background and a thumbnail box (a JPEG then decoded
// at a fraction of its size, and every picture box-filtered), so that the seeds stay whole files.
#include "convert/conversion.h"
#include "convert/readers/reader_table.h"

#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace convert = kelmora::convert;
    static const int source = ::memfd_create("kelmora-fuzz-source", 0);
    static std::FILE* const discard = std::fopen("/dev/null", "wb");
    if (source < 0 || discard == nullptr) {
        std::abort();
    }
    if (::ftruncate(source, 0) != 0 ||
        ::pwrite(source, data, size, 0) != static_cast<ssize_t>(size)) {
        return 0;
    }
    convert::EncoderSettings settings;
    settings.grayscale = (size & 1) != 0;
    std::optional<convert::Background> background;
    if ((size & 2) != 0) {
        background = convert::Background{255, 255, 255};
    }
    std::optional<convert::PictureSize> maxSize;
    if ((size & 4) != 0) {
        maxSize =
            convert::PictureSize{static_cast<int>(size % 61) + 1, static_cast<int>(size % 37) + 1};
    }
    convert::StreamSink sink(discard);
    (void)convert::convert(source, sink, settings,
                           {convert::kCommandLineReaders, true, background, maxSize});
    return 0;
}
