// SPDX-License-Identifier: MIT
// GIF through giflib, for the command line: the first image on the logical screen, as indices
// into its palette (the image's own, else the global one). The screen around the image takes the
// background index, or the transparent index where the image has one. Records are read up to
// the first image only, and its rows as they are given; only an interlaced image is held whole
// (its rows on the screen), since its last pass ends its first row.
#include "convert/readers/reader_table.h"
#include "imaging/checked_size.h"
#include "imaging/gif_records.h"

#include <algorithm>
#include <gif_lib.h>
#include <memory>
#include <vector>

namespace kelmora::convert {
namespace {

// The source file as giflib reads it: never past its size.
struct BoundedInput {
    std::FILE* file;
    std::uint64_t remaining;
};

int readBounded(GifFileType* gif, GifByteType* buffer, int length) {
    auto* input = static_cast<BoundedInput*>(gif->UserData);
    const auto wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(std::max(length, 0), input->remaining));
    const std::size_t count = std::fread(buffer, 1, wanted, input->file);
    input->remaining -= count;
    return static_cast<int>(count);
}

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

// LZW codes are 12 bits at most, and a code stands for at most 4,096 indices (a string grows by
// one index for each code in the table), so a byte holds at most 4,096 x 8 / 12 pixels. The
// screen around the first image costs no bits at all; it is held to the same bound, as if the
// image covered it, as first images mostly do.
bool couldHold(std::uint64_t bytes, std::uint64_t width, std::uint64_t height) {
    constexpr std::uint64_t kLongestString = 4096;
    constexpr std::uint64_t kWidestCode = 12;
    return bytes * 8 * kLongestString >= width * height * kWidestCode;
}

class GifSource : public RowSource {
public:
    GifSource(std::FILE* file, std::uint64_t size)
        : input_{file, size} {}

    // The header and global palette; false where giflib cannot read them.
    bool open() {
        int error = 0;
        gif_.reset(DGifOpen(&input_, &readBounded, &error));
        return gif_ != nullptr;
    }

    const GifFileType& gif() const { return *gif_; }

    bool readFirstImageDescriptor() {
        return imaging::advanceToFirstImage(gif_.get(), &transparent_);
    }

    // Lays the image on a screen of the given size; false where it has no palette.
    bool start(int screenWidth, int screenHeight, bool alpha) {
        const GifImageDesc& image = gif_->Image;
        const ColorMapObject* colours =
            image.ColorMap != nullptr ? image.ColorMap : gif_->SColorMap;
        if (colours == nullptr || colours->Colors == nullptr) {
            return false;
        }
        width = screenWidth;
        height = screenHeight;
        form = PixelForm::Indexed;
        for (int i = 0; i < colours->ColorCount && i < 256; ++i) {
            const GifColorType& c = colours->Colors[i];
            palette[static_cast<std::size_t>(i)] = {c.Red, c.Green, c.Blue};
        }
        const bool transparent = transparent_ >= 0 && transparent_ < 256;
        if (transparent && alpha) {
            palette[static_cast<std::size_t>(transparent_)].alpha = 0;
        }
        fill_ = static_cast<std::uint8_t>(transparent ? transparent_ : gif_->SBackGroundColor);
        // The image's rows and columns that fall on the screen.
        firstRow_ = std::min(image.Top, height);
        endRow_ = std::min(image.Top + image.Height, height);
        firstColumn_ = std::min(image.Left, width);
        endColumn_ = std::min(image.Left + image.Width, width);
        line_.resize(static_cast<std::size_t>(image.Width));
        return true;
    }

    bool readRow(std::span<std::uint8_t> row) override {
        const int y = next_++;
        std::fill(row.begin(), row.end(), fill_);
        if (y < firstRow_ || y >= endRow_ || firstColumn_ >= endColumn_) {
            return true;
        }
        const auto shown = static_cast<std::size_t>(endColumn_ - firstColumn_);
        const std::uint8_t* from = nullptr;
        if (gif_->Image.Interlace) {
            if (held_.empty() && !readInterlaced()) {
                return false;
            }
            from = held_.data() + static_cast<std::size_t>(y - firstRow_) * shown;
        } else {
            if (DGifGetLine(gif_.get(), line_.data(), gif_->Image.Width) == GIF_ERROR) {
                return false;
            }
            from = line_.data();
        }
        std::copy_n(from, shown, row.begin() + firstColumn_);
        return true;
    }

private:
    // Every pass of an interlaced image, keeping the part of each row that is on the screen.
    bool readInterlaced() {
        constexpr int kPassStart[] = {0, 4, 2, 1};
        constexpr int kPassStep[] = {8, 8, 4, 2};
        const auto shown = static_cast<std::size_t>(endColumn_ - firstColumn_);
        held_.resize(static_cast<std::size_t>(endRow_ - firstRow_) * shown);
        const GifImageDesc& image = gif_->Image;
        for (int pass = 0; pass < 4; ++pass) {
            for (int row = kPassStart[pass]; row < image.Height; row += kPassStep[pass]) {
                if (DGifGetLine(gif_.get(), line_.data(), image.Width) == GIF_ERROR) {
                    return false;
                }
                const int y = image.Top + row;
                if (y < endRow_) {
                    std::copy_n(line_.data(), shown,
                                held_.begin() +
                                    static_cast<std::ptrdiff_t>(
                                        static_cast<std::size_t>(y - firstRow_) * shown));
                }
            }
        }
        return true;
    }

    BoundedInput input_;
    std::unique_ptr<GifFileType, GifCloser> gif_;
    int transparent_ = -1;
    std::uint8_t fill_ = 0;
    int firstRow_ = 0, endRow_ = 0, firstColumn_ = 0, endColumn_ = 0;
    int next_ = 0;
    std::vector<GifPixelType> line_;
    std::vector<std::uint8_t> held_;
};

} // namespace

Accepted acceptGif(SourceFile& source) {
    // giflib reads the stream from where it stands.
    if (!imaging::hasGifSignature(source.first()) || std::fseek(source.file, 0, SEEK_SET) != 0) {
        return imaging::notThisFormat("no GIF signature");
    }
    auto gif = std::make_unique<GifSource>(source.file, source.size);
    if (!gif->open()) {
        return imaging::failed("GIF header unreadable");
    }
    // A screen the bytes cannot hold is refused before any record is read.
    const GifFileType& header = gif->gif();
    if (header.SWidth > 0 && header.SHeight > 0) {
        if (!imaging::dimensionsAllowed(header.SWidth, header.SHeight)) {
            return imaging::overCaps("GIF screen" KELMORA_OVER_THE_CAPS);
        }
        if (!couldHold(source.size, static_cast<std::uint64_t>(header.SWidth),
                       static_cast<std::uint64_t>(header.SHeight))) {
            return imaging::failed("GIF too short for the picture it claims");
        }
    }
    if (!gif->readFirstImageDescriptor()) {
        return imaging::failed("GIF has no readable first image");
    }
    const GifImageDesc& image = header.Image;
    if (!imaging::dimensionsAllowed(image.Width, image.Height)) {
        return imaging::overCaps("GIF image" KELMORA_OVER_THE_CAPS);
    }
    if (!couldHold(source.size, static_cast<std::uint64_t>(image.Width),
                   static_cast<std::uint64_t>(image.Height))) {
        return imaging::failed("GIF too short for the picture it claims");
    }
    // A screen of no size is the image's own.
    const int screenWidth = header.SWidth > 0 ? header.SWidth : image.Left + image.Width;
    const int screenHeight = header.SHeight > 0 ? header.SHeight : image.Top + image.Height;
    if (!imaging::dimensionsAllowed(screenWidth, screenHeight)) {
        return imaging::overCaps("GIF screen" KELMORA_OVER_THE_CAPS);
    }
    if (!couldHold(source.size, static_cast<std::uint64_t>(screenWidth),
                   static_cast<std::uint64_t>(screenHeight))) {
        return imaging::failed("GIF too short for the picture it claims");
    }
    if (!gif->start(screenWidth, screenHeight, source.request.alpha)) {
        return imaging::failed("GIF image without a palette");
    }
    return std::unique_ptr<RowSource>(std::move(gif));
}

} // namespace kelmora::convert
