// SPDX-License-Identifier: MIT
// Photo CD: an image pack, told by its signature; the 768 x 512 base picture at 0x30000, as groups
// of two luma rows and one chroma row (C1 then C2) for each pair of picture rows.
#include "convert/readers/file_reader.h"
#include "convert/readers/reader_table.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kelmora::convert {
namespace {

constexpr std::uint64_t kBasePicture = 0x30000;
constexpr int kWidth = 768;
constexpr int kHeight = 512;
constexpr std::uint64_t kGroupSize = 3 * kWidth;

std::uint8_t level(double value) {
    return static_cast<std::uint8_t>(std::clamp(std::floor(value + 0.5), 0.0, 255.0));
}

class PhotoCdSource : public RowSource {
public:
    explicit PhotoCdSource(std::FILE* file)
        : file_(file)
        , luma_(kWidth)
        , chroma_(kWidth) {
        width = kWidth;
        height = kHeight;
        form = PixelForm::Colour;
    }

    bool readRow(std::span<std::uint8_t> row) override {
        const std::uint64_t group =
            kBasePicture + static_cast<std::uint64_t>(next_ / 2) * kGroupSize;
        const std::uint64_t lumaRow = group + static_cast<std::uint64_t>(next_ % 2) * kWidth;
        ++next_;
        if (!readAt(file_, lumaRow, luma_) || !readAt(file_, group + 2 * kWidth, chroma_)) {
            return false;
        }
        for (int x = 0; x < kWidth; ++x) {
            const double y = luma_[x];
            const double c1 = chroma_[x / 2] - 156.0;
            const double c2 = chroma_[kWidth / 2 + x / 2] - 137.0;
            row[3 * x] = level(1.407488 * y + 1.3230336 * c2 + 0.0000256 * c1);
            row[3 * x + 1] = level(1.407488 * y - (0.67392 * c2 + 0.3954176 * c1));
            row[3 * x + 2] = level(1.407488 * y + 2.0360448 * c1 + 0.0000256 * c2);
        }
        return true;
    }

private:
    std::FILE* file_;
    std::vector<std::uint8_t> luma_;
    std::vector<std::uint8_t> chroma_;
    int next_ = 0;
};

} // namespace

static_assert(kPhotoCdSignatureAt + sizeof kPhotoCdSignature - 1 <= kFirstBytes,
              "the signature lies in the source's first bytes");

bool hasPhotoCdSignature(imaging::FirstBytes bytes) {
    constexpr std::size_t kLength = sizeof kPhotoCdSignature - 1;
    return bytes.size() >= kPhotoCdSignatureAt + kLength &&
           std::equal(kPhotoCdSignature, kPhotoCdSignature + kLength,
                      bytes.begin() + kPhotoCdSignatureAt);
}

// Only a file with the image pack's signature is read: any other large file read at those places
// gave a picture of noise, reported as converted.
Accepted acceptPhotoCd(SourceFile& source) {
    if (!hasPhotoCdSignature(source.first())) {
        return imaging::notThisFormat("no Photo CD image pack signature");
    }
    if (source.size < kPhotoCdSmallestFile) {
        return imaging::notThisFormat("too short for a Photo CD picture");
    }
    return std::unique_ptr<RowSource>(std::make_unique<PhotoCdSource>(source.file));
}

} // namespace kelmora::convert
