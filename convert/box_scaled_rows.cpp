// SPDX-License-Identifier: MIT
#include "convert/box_scaled_rows.h"

#include "convert/readers/exif_orientation.h"
#include "convert/readers/thumbnail_size.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace kelmora::convert {
namespace {

// In units where a source pixel is `to` long and an output pixel `from` long, both pictures
// span from * to units, so every overlap is a whole number and each output pixel's weights
// add up to `from`.
class BoxScaledRows final : public RowSource {
public:
    // A palette source is expanded to grey or colour before averaging, so form and channels_
    // describe the expanded samples. The source's metadata is moved into this source.
    BoxScaledRows(std::unique_ptr<RowSource> source, PictureSize size)
        : source_(std::move(source)) {
        width = size.width;
        height = size.height;
        oneComponent = source_->oneComponent;
        metadata = std::move(source_->metadata);
        expandPalette_ = source_->form == PixelForm::Indexed;
        form =
            expandPalette_ ? (oneComponent ? PixelForm::Gray : PixelForm::Colour) : source_->form;
        channels_ = bytesPerPixel(form);
        const auto samples = [this](int pixels) {
            return static_cast<std::size_t>(pixels) * static_cast<std::size_t>(channels_);
        };
        // in_ holds a row as the source stores it; expanded_ is empty unless a palette is
        // expanded.
        in_.resize(static_cast<std::size_t>(source_->width) * bytesPerPixel(source_->form));
        expanded_.resize(expandPalette_ ? samples(source_->width) : 0);
        reduced_.resize(samples(width));
        sum_.resize(samples(width));
        carry_.resize(samples(width));
    }

    // Vertically, source row i spans [i·to, (i+1)·to) and output row y spans [y·from, (y+1)·from).
    // Each source row read adds its overlap with this output row to sum_ and the rest to carry_,
    // which starts the next output row. Height 5 to 2: rows 0, 1, 2 weigh 2, 2, 1 into output row
    // 0, and row 2's other 1 is carried; output row 1 then adds rows 3 and 4 at 2 each, so both
    // weigh 5.
    bool readRow(std::span<std::uint8_t> row) override {
        const auto from = static_cast<std::uint64_t>(source_->height);
        const auto to = static_cast<std::uint64_t>(height);
        // The previous row's carry becomes this row's start, and carry_ is cleared for what this
        // row passes on.
        std::swap(sum_, carry_);
        std::ranges::fill(carry_, 0);
        const std::uint64_t end = (static_cast<std::uint64_t>(outputRow_) + 1) * from;
        while (static_cast<std::uint64_t>(inputRow_) * to < end) {
            if (!reduceNextRow()) {
                return false;
            }
            const std::uint64_t start = static_cast<std::uint64_t>(inputRow_) * to;
            ++inputRow_;
            const std::uint64_t inThisRow = std::min(end, start + to) - start;
            const std::uint64_t inNextRow = to - inThisRow;
            for (std::size_t at = 0; at < reduced_.size(); ++at) {
                sum_[at] += inThisRow * reduced_[at];
                carry_[at] += inNextRow * reduced_[at];
            }
        }
        // Horizontal weights sum to the source width for each output pixel and vertical ones to
        // the source height, so dividing by their product, rounding half up, gives the mean.
        const std::uint64_t area = from * static_cast<std::uint64_t>(source_->width);
        for (std::size_t at = 0; at < sum_.size(); ++at) {
            row[at] = static_cast<std::uint8_t>((sum_[at] + area / 2) / area);
        }
        ++outputRow_;
        return true;
    }

private:
    // The next source row, each output pixel's samples summed with their overlaps as weights.
    bool reduceNextRow() {
        const std::span<const std::uint8_t> read = source_->nextRow(in_);
        if (read.empty()) {
            return false;
        }
        const std::uint8_t* pixels = read.data();
        // Each byte is a palette index; a one-channel result takes the entry's red as its grey.
        if (expandPalette_) {
            for (int x = 0; x < source_->width; ++x) {
                const PaletteEntry& entry = source_->palette[read[static_cast<std::size_t>(x)]];
                std::uint8_t* out = &expanded_[static_cast<std::size_t>(x) * channels_];
                out[0] = entry.red;
                if (channels_ == 3) {
                    out[1] = entry.green;
                    out[2] = entry.blue;
                }
            }
            pixels = expanded_.data();
        }
        std::ranges::fill(reduced_, 0);
        const auto from = static_cast<std::uint64_t>(source_->width);
        const auto to = static_cast<std::uint64_t>(width);
        std::uint64_t end = from; // of output pixel `x`
        std::size_t x = 0;
        const auto channels = static_cast<std::size_t>(channels_);
        // Horizontally the same units: source pixel i spans [i·to, (i+1)·to), and output x ends at
        // (x+1)·from. A pixel inside output x gives it weight to; one crossing its end splits
        // between x and x+1. Width 3 to 2: pixel 0 gives x=0 weight 2, pixel 1 gives 1 to each,
        // pixel 2 gives x=1 weight 2. The last output pixel ends at from·to, so no split reaches
        // past reduced_.
        for (std::uint64_t start = 0; start < from * to; start += to, pixels += channels) {
            std::uint64_t* out = &reduced_[x * channels];
            if (start + to <= end) {
                for (std::size_t c = 0; c < channels; ++c) {
                    out[c] += to * pixels[c];
                }
            } else {
                const std::uint64_t inThis = end - start;
                for (std::size_t c = 0; c < channels; ++c) {
                    out[c] += inThis * pixels[c];
                    out[channels + c] += (to - inThis) * pixels[c];
                }
            }
            // A pixel that ends on or past output x's end closes it.
            if (start + to >= end) {
                ++x;
                end += from;
            }
        }
        return true;
    }

    std::unique_ptr<RowSource> source_;
    bool expandPalette_ = false;
    int channels_ = 0;
    int inputRow_ = 0;
    int outputRow_ = 0;
    std::vector<std::uint8_t> in_;
    std::vector<std::uint8_t> expanded_;
    std::vector<std::uint64_t> reduced_;
    std::vector<std::uint64_t> sum_;
    std::vector<std::uint64_t> carry_;
};

bool turnsAQuarter(const Metadata& metadata) {
    const std::optional<int> orientation = exifOrientation(metadata.exif);
    // EXIF orientations 5 to 8 include a transpose, so the picture as shown has width and height
    // swapped.
    return orientation && *orientation >= 5 && *orientation <= 8;
}

} // namespace

std::unique_ptr<RowSource> boxScaled(std::unique_ptr<RowSource> source, PictureSize size) {
    // Each source pixel may then overlap two output pixels at most, which the sums rely on.
    size.width = std::clamp(size.width, 1, source->width);
    // The lower bound keeps `to` nonzero in both directions.
    size.height = std::clamp(size.height, 1, source->height);
    return std::make_unique<BoxScaledRows>(std::move(source), size);
}

std::unique_ptr<RowSource> scaledToFit(std::unique_ptr<RowSource> source, PictureSize box) {
    if (turnsAQuarter(source->metadata)) {
        std::swap(box.width, box.height);
    }
    // The fit is worked out from fullSize where the source gives one, yet compared with the rows'
    // own size and, in boxScaled, clamped to it.
    const PictureSize full =
        source->fullSize.width > 0 ? source->fullSize : PictureSize{source->width, source->height};
    const PictureSize size = fitInside(full, box);
    if (size == PictureSize{source->width, source->height}) {
        return source;
    }
    return boxScaled(std::move(source), size);
}

} // namespace kelmora::convert
