// SPDX-License-Identifier: MIT
#include "convert/flatten.h"

#include <vector>

namespace kelmora::convert {
namespace {

// Alpha blend rounded to nearest: alpha 255 gives the colour exactly, 0 gives the background.
// Colour 200 at alpha 128 over 255 gives (25600 + 32385 + 127) / 255 = 227.
std::uint8_t over(std::uint8_t colour, std::uint8_t alpha, std::uint8_t background) {
    return static_cast<std::uint8_t>((colour * alpha + background * (255 - alpha) + 127) / 255);
}

// Where a pixel's alpha and colours stand in the source's form, and the form without alpha.
struct Layout {
    // Bytes per source pixel; the other fields are byte offsets within a pixel.
    int step;
    int alpha;
    int red, green, blue; // for grey, all three are the grey sample
    PixelForm flattened;
};

Layout layoutOf(PixelForm form) {
    switch (form) {
    case PixelForm::ColourAlpha:
        return {4, 0, 1, 2, 3, PixelForm::Colour};
    case PixelForm::ColourBgra:
        return {4, 3, 2, 1, 0, PixelForm::Colour};
    // Only the three alpha forms reach here, as flattenedOver builds a FlattenedSource for no
    // other.
    default: // GrayAlpha
        return {2, 1, 0, 0, 0, PixelForm::Gray};
    }
}

class FlattenedSource : public RowSource {
public:
    FlattenedSource(std::unique_ptr<RowSource> source, Background background)
        : source_(std::move(source))
        , background_(background)
        , layout_(layoutOf(source_->form)) {
        width = source_->width;
        height = source_->height;
        // Grey stays grey over a grey background; over a coloured one it takes its colour.
        const bool greyBackground =
            background.red == background.green && background.green == background.blue;
        // A grey source over a coloured background becomes colour, so each row then takes three
        // bytes per pixel.
        form = layout_.flattened == PixelForm::Gray && !greyBackground ? PixelForm::Colour
                                                                       : layout_.flattened;
        // The metadata moves to this source; the inner one keeps none.
        metadata = std::move(source_->metadata);
        // Holds one source row, alpha included; the flattened row goes to the caller's span.
        row_.resize(static_cast<std::size_t>(width) * layout_.step);
    }

    bool readRow(std::span<std::uint8_t> row) override {
        // Reads the source's row into row_; an empty result means the source has no row to give.
        const std::span<const std::uint8_t> in = source_->nextRow(row_);
        if (in.empty()) {
            return false;
        }
        const Layout& l = layout_;
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* pixel = &in[static_cast<std::size_t>(l.step) * x];
            const std::uint8_t alpha = pixel[l.alpha];
            if (form == PixelForm::Gray) {
                // The background is grey here, so its red stands for all three channels.
                row[x] = over(pixel[l.red], alpha, background_.red);
            } else {
                row[3 * x] = over(pixel[l.red], alpha, background_.red);
                row[3 * x + 1] = over(pixel[l.green], alpha, background_.green);
                row[3 * x + 2] = over(pixel[l.blue], alpha, background_.blue);
            }
        }
        return true;
    }

private:
    std::unique_ptr<RowSource> source_;
    Background background_;
    Layout layout_;
    std::vector<std::uint8_t> row_;
};

} // namespace

std::unique_ptr<RowSource> flattenedOver(std::unique_ptr<RowSource> source, Background background) {
    switch (source->form) {
    case PixelForm::Indexed:
        // Each entry is blended once and made opaque; the source keeps its indexed form and its
        // rows as they are.
        for (PaletteEntry& entry : source->palette) {
            entry = {over(entry.red, entry.alpha, background.red),
                     over(entry.green, entry.alpha, background.green),
                     over(entry.blue, entry.alpha, background.blue), 255};
        }
        return source;
    case PixelForm::ColourAlpha:
    case PixelForm::ColourBgra:
    case PixelForm::GrayAlpha:
        return std::make_unique<FlattenedSource>(std::move(source), background);
    // A source without alpha needs nothing.
    default:
        return source;
    }
}

} // namespace kelmora::convert
