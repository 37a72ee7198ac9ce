// SPDX-License-Identifier: MIT
// Windows icons and cursors, for the command line: the entry with the most pixels, and of those
// the deepest, decoded by the canvases' own icon decoder through its transparency. With alpha
// asked for, the transparent pixels go to the converter to be laid over its background; without,
// the colours the decoder gives them (black where the mask hides a pixel).
#include "convert/readers/file_reader.h"
#include "convert/readers/reader_table.h"
#include "imaging/icon_images.h"

#include <algorithm>
#include <vector>

namespace kelmora::convert {
namespace {

constexpr std::size_t kDirectoryHeader = 6;
constexpr std::size_t kDirectoryEntry = 16;

class IconRows : public RowSource {
public:
    IconRows(imaging::Picture picture, bool alpha)
        : picture_(std::move(picture)) {
        width = picture_.width;
        height = picture_.height;
        form = alpha ? PixelForm::ColourAlpha : PixelForm::Colour;
    }

    bool readRow(std::span<std::uint8_t> row) override {
        if (next_ >= height) {
            return false;
        }
        const std::uint32_t* in = picture_.row(next_++);
        std::uint8_t* out = row.data();
        for (int x = 0; x < width; ++x) {
            const std::uint32_t pixel = in[x];
            if (form == PixelForm::ColourAlpha) {
                *out++ = static_cast<std::uint8_t>(pixel >> 24);
            }
            *out++ = static_cast<std::uint8_t>(pixel >> 16);
            *out++ = static_cast<std::uint8_t>(pixel >> 8);
            *out++ = static_cast<std::uint8_t>(pixel);
        }
        return true;
    }

private:
    imaging::Picture picture_;
    int next_ = 0;
};

} // namespace

Accepted acceptIcon(SourceFile& source) {
    const std::span<const std::uint8_t> first = source.first();
    if (!imaging::hasIconOrCursorSignature(first)) {
        return imaging::notThisFormat("no icon or cursor directory");
    }
    // The directory, then as much of the file as its entries reach: no more is read, however
    // large the file.
    const std::size_t count = std::size_t{first[4]} | std::size_t{first[5]} << 8;
    std::vector<std::uint8_t> bytes(kDirectoryHeader + count * kDirectoryEntry);
    if (bytes.size() > source.size || !readAt(source.file, 0, bytes)) {
        return imaging::failed("icon directory cut short");
    }
    const std::optional<std::uint64_t> extent = imaging::iconExtent(bytes);
    if (!extent) {
        return imaging::failed("icon directory cut short");
    }
    const std::uint64_t held = std::min(*extent, source.size);
    if (held > bytes.size()) {
        const std::size_t directory = bytes.size();
        bytes.resize(static_cast<std::size_t>(held));
        if (!readAt(source.file, directory, std::span(bytes).subspan(directory))) {
            return imaging::failed("icon cut short while it was read");
        }
    }
    imaging::Outcome<imaging::Picture> picture = imaging::decodeLargestIconEntry(bytes);
    if (!picture) {
        return picture.refusal();
    }
    return std::unique_ptr<RowSource>(
        std::make_unique<IconRows>(std::move(*picture), source.request.alpha));
}

} // namespace kelmora::convert
