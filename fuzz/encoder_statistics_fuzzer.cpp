// SPDX-License-Identifier: MIT
// Our own Huffman statistics and scan coding against libjpeg's two passes on pictures made of the
// input: the first bytes choose the size and the settings, the rest are the samples, repeated.
// The two encodings must agree in result and in every byte, whether the picture is cut in two or
// not.
#include "convert/encoder/jpeg_writer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using kelmora::convert::EncodeResult;
using kelmora::convert::EncoderSettings;
using kelmora::convert::RowSource;

// Samples taken from the input in turn, wrapping around, from any row on; a row whose first
// sample is the `failByte` value fails when failing is asked for.
class InputRows : public RowSource {
public:
    InputRows(const std::uint8_t* data, std::size_t size, int w, int h, bool grey, int failByte,
              int first = 0)
        : data_(data)
        , size_(size)
        , failByte_(failByte)
        , next_(first) {
        width = w;
        height = h;
        form = grey ? kelmora::convert::PixelForm::Gray : kelmora::convert::PixelForm::Colour;
        grey_ = grey;
    }

    bool readRow(std::span<std::uint8_t> row) override {
        const std::size_t start = static_cast<std::size_t>(next_++) * row.size();
        for (std::size_t i = 0; i < row.size(); ++i) {
            row[i] = data_[(start + i) % size_];
        }
        return failByte_ < 0 || row[0] != failByte_;
    }

    std::unique_ptr<RowSource> rowsFrom(int row) const override {
        return std::make_unique<InputRows>(data_, size_, width, height, grey_, failByte_, row);
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    int failByte_;
    int next_;
    bool grey_ = false;
};

struct Encoded {
    EncodeResult result;
    std::vector<std::uint8_t> bytes;
};

Encoded encode(RowSource& rows, const EncoderSettings& settings) {
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    const EncodeResult result = kelmora::convert::encodeJpeg(rows, out, settings);
    std::fclose(out);
    Encoded encoded{result, std::vector<std::uint8_t>(buffer, buffer + size)};
    std::free(buffer);
    return encoded;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 7) {
        return 0;
    }
    const int width = 1 + (data[0] | (data[1] & 1) << 8);  // 1 to 512
    const int height = 1 + (data[2] | (data[3] & 1) << 8); // 1 to 512
    EncoderSettings settings;
    settings.quality = 1 + data[4] % 100;
    const std::uint8_t flags = data[5];
    const bool grey = (flags & 1) != 0;
    settings.grayscale = (flags & 2) != 0;
    settings.lumaSamplingH = 1 + (flags >> 2 & 1);
    settings.lumaSamplingV = 1 + (flags >> 3 & 1);
    settings.smoothing = (flags & 16) != 0 ? data[6] % 101 : 0;
    const int failByte = (flags & 32) != 0 ? data[6] : -1;
    const std::uint8_t* samples = data + 7;
    const std::size_t sampleCount = size - 7;
    if (sampleCount == 0) {
        return 0;
    }
    InputRows reference(samples, sampleCount, width, height, grey, failByte);
    InputRows ours(samples, sampleCount, width, height, grey, failByte);
    settings.ownStatistics = false;
    const Encoded expected = encode(reference, settings);
    settings.ownStatistics = true;
    const Encoded got = encode(ours, settings);
    if (got.result != expected.result ||
        (expected.result == EncodeResult::Written && got.bytes != expected.bytes)) {
        __builtin_trap();
    }
    return 0;
}
