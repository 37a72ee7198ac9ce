// SPDX-License-Identifier: MIT
// Thumbnails in the process: the size a picture takes in a box, the eighths a JPEG is decoded
// at, and the box filter's sums on small pictures whose means can be worked out by hand.
#include "convert/box_scaled_rows.h"
#include "convert/readers/exif_orientation.h"
#include "convert/readers/thumbnail_size.h"

#include <gtest/gtest.h>
#include <vector>

namespace kelmora::convert {
namespace {

TEST(ThumbnailSize, FitsTheBoxKeepingTheShapeAndNeverGrows) {
    struct Case {
        PictureSize picture, box, fitted;
    };
    const Case cases[] = {
        {{6000, 4000}, {256, 256}, {256, 171}}, // landscape
        {{4000, 6000}, {256, 256}, {171, 256}}, // portrait
        {{6000, 4000}, {100, 300}, {100, 67}},  // the narrow side of the box rules
        {{100, 50}, {256, 256}, {100, 50}},     // smaller than the box: as it is
        {{256, 256}, {256, 256}, {256, 256}},   // exactly the box
        {{1, 1000}, {256, 256}, {1, 256}},      // 1 x N
        {{1000, 1}, {100, 100}, {100, 1}},      // N x 1
        {{3000, 2}, {100, 100}, {100, 1}},      // a side below half a pixel is still one
        {{300, 200}, {200, 300}, {200, 133}},   // 133.33 rounds down
        {{301, 200}, {200, 300}, {200, 133}},   // 132.89 rounds up
        {{65535, 65535}, {1, 1}, {1, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fitInside(c.picture, c.box), c.fitted)
            << c.picture.width << "x" << c.picture.height << " in " << c.box.width << "x"
            << c.box.height;
    }
}

TEST(ThumbnailSize, AJpegIsDecodedAtTheSmallestEighthThatStillFillsTheBox) {
    struct Case {
        PictureSize picture, box;
        int eighths;
    };
    const Case cases[] = {
        {{6000, 4000}, {256, 256}, 1}, // 750 x 500
        {{6000, 4000}, {800, 800}, 2}, // 1500 x 1000: 750 would be short
        {{6000, 4000}, {4000, 4000}, 6},
        {{6000, 4000}, {6000, 6000}, 8},
        // 2 eighths fill the box as it stands (1000 x 750), only 3 the box turned (1333 x 1000).
        {{4000, 3000}, {1000, 3000}, 3},
        {{9, 9}, {3, 3}, 2},        // 9/8 rounds up to 2, short of 3; 18/8 up to 3
        {{1, 1000}, {256, 256}, 3}, // 375 rows; the one column stays one
    };
    for (const Case& c : cases) {
        EXPECT_EQ(jpegScaleInEighths(c.picture, neededForEitherTurn(c.picture, c.box)), c.eighths)
            << c.picture.width << "x" << c.picture.height << " in " << c.box.width << "x"
            << c.box.height;
    }
}

// Rows from memory, in any form.
class RowsInMemory : public RowSource {
public:
    RowsInMemory(int w, int h, PixelForm pixelForm, std::vector<std::uint8_t> samples)
        : samples_(std::move(samples)) {
        width = w;
        height = h;
        form = pixelForm;
    }
    bool readRow(std::span<std::uint8_t> row) override {
        const std::size_t length = row.size();
        if ((row_ + 1) * length > samples_.size()) {
            return false;
        }
        std::copy_n(samples_.begin() + static_cast<std::ptrdiff_t>(row_ * length), length,
                    row.begin());
        ++row_;
        return true;
    }

private:
    std::vector<std::uint8_t> samples_;
    std::size_t row_ = 0;
};

std::vector<std::uint8_t> allRows(RowSource& source) {
    const std::size_t length = static_cast<std::size_t>(source.width) * bytesPerPixel(source.form);
    std::vector<std::uint8_t> samples(length * static_cast<std::size_t>(source.height));
    for (int y = 0; y < source.height; ++y) {
        EXPECT_TRUE(source.readRow(std::span(samples).subspan(y * length, length))) << y;
    }
    return samples;
}

// Each output pixel is the mean of the area it covers, a partly covered pixel counted by its
// share.
TEST(BoxScaledRows, GiveTheMeanOfTheAreaEachOutputPixelCovers) {
    struct Case {
        const char* name;
        int width, height;
        PixelForm form;
        std::vector<std::uint8_t> samples;
        PictureSize size;
        PixelForm scaledForm;
        std::vector<std::uint8_t> expected;
    };
    const Case cases[] = {
        {"halves",
         4,
         2,
         PixelForm::Gray,
         {0, 10, 20, 30, 40, 50, 60, 70},
         {2, 1},
         PixelForm::Gray,
         {25, 45}},
        // 3 -> 2: the middle pixel is split, a third of it to each side.
        {"thirds across", 3, 1, PixelForm::Gray, {0, 90, 180}, {2, 1}, PixelForm::Gray, {30, 150}},
        {"thirds down", 1, 3, PixelForm::Gray, {0, 90, 180}, {1, 2}, PixelForm::Gray, {30, 150}},
        // 5 x 3 -> 2 x 2, each channel on its own, BGR kept BGR.
        {"both ways, three channels",
         5,
         3,
         PixelForm::ColourBgr,
         {0,  0, 250, 0,  0, 250, 0,  0, 250, 0,  0, 250, 0,  0, 250,
          50, 0, 250, 50, 0, 250, 50, 0, 250, 50, 0, 250, 50, 0, 250,
          0,  0, 0,   0,  0, 0,   0,  0, 0,   0,  0, 0,   0,  0, 0},
         {2, 2},
         PixelForm::ColourBgr,
         {17, 0, 250, 17, 0, 250, 17, 0, 83, 17, 0, 83}},
        {"rounds to the nearest", 2, 1, PixelForm::Gray, {0, 1}, {1, 1}, PixelForm::Gray, {1}},
        {"the same size", 2, 1, PixelForm::Gray, {7, 9}, {2, 1}, PixelForm::Gray, {7, 9}},
    };
    for (const Case& c : cases) {
        auto scaled =
            boxScaled(std::make_unique<RowsInMemory>(c.width, c.height, c.form, c.samples), c.size);
        EXPECT_EQ(scaled->width, c.size.width) << c.name;
        EXPECT_EQ(scaled->height, c.size.height) << c.name;
        EXPECT_EQ(scaled->form, c.scaledForm) << c.name;
        EXPECT_EQ(allRows(*scaled), c.expected) << c.name;
    }
}

// A palette's colours are averaged, not its indices.
TEST(BoxScaledRows, AverageAPalettesColoursNotItsIndices) {
    auto source =
        std::make_unique<RowsInMemory>(2, 1, PixelForm::Indexed, std::vector<std::uint8_t>{0, 1});
    source->palette[0] = {200, 0, 10};
    source->palette[1] = {0, 100, 30};
    auto scaled = boxScaled(std::move(source), {1, 1});
    EXPECT_EQ(scaled->form, PixelForm::Colour);
    EXPECT_EQ(allRows(*scaled), (std::vector<std::uint8_t>{100, 50, 20}));
}

// The box is turned for a picture its EXIF turns a quarter, so that the picture as shown fits;
// the metadata goes along.
TEST(BoxScaledRows, TurnTheBoxForAPictureTurnedAQuarter) {
    struct Case {
        int orientation;
        PictureSize scaled;
    };
    for (const Case& c : {Case{1, {40, 20}}, Case{6, {20, 10}}, Case{8, {20, 10}}}) {
        auto source = std::make_unique<RowsInMemory>(80, 40, PixelForm::Gray,
                                                     std::vector<std::uint8_t>(80 * 40, 128));
        source->metadata.exif = exifWithOnlyOrientation(c.orientation);
        auto scaled = scaledToFit(std::move(source), {40, 20});
        EXPECT_EQ(PictureSize(scaled->width, scaled->height), c.scaled) << c.orientation;
        EXPECT_EQ(exifOrientation(scaled->metadata.exif), c.orientation);
        EXPECT_EQ(allRows(*scaled),
                  std::vector<std::uint8_t>(
                      static_cast<std::size_t>(c.scaled.width) * c.scaled.height, 128));
    }
}

} // namespace
} // namespace kelmora::convert
