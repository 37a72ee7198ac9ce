// SPDX-License-Identifier: MIT
// The command line's reading beyond ConvertImageFile's: 16-bit PNG, CMYK JPEG through its profile,
// the ICC profile and EXIF block carried where they fit, and transparency over a background.
#include "convert/conversion.h"
#include "convert/readers/exif_orientation.h"
#include "convert/readers/reader_table.h"
#include "tests/support/colour_fixtures.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/noise.h"
#include "tests/support/temporary_folder.h"

#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace kelmora {
namespace {

using testing::Bytes;

// Tests that conversion with the command-line reader table reads 16-bit PNGs, CMYK JPEGs with and
// without an ICC profile, TIFFs in all eight orientations, and transparent PNGs over an optional
// background. It also tests that ICC and EXIF blocks are kept or dropped by output colour and the
// keep flag. Each test builds source bytes with the fixtures and passes them through
// convertAsTheCommandLine, which returns the result code together with the decoded output JPEG in
// a Converted. Pixel checks build an expected buffer and compare it with largestDifference against
// kFaithfulLevels, under the faithful() settings.
struct Converted {
    convert::ConversionResult result;
    testing::DecodedJpeg jpeg;
};

// The source's bytes as a file, converted as the command line reads it.
Converted convertAsTheCommandLine(const Bytes& source, const convert::EncoderSettings& settings,
                                  bool keepMetadata = true,
                                  std::optional<convert::Background> background = {}) {
    // The conversion reads from a file descriptor rather than from memory, so the source bytes are
    // first written out as a file.
    testing::TemporaryFolder folder;
    folder.put("source", source);
    const int fd = ::open(folder.path("source").c_str(), O_RDONLY | O_CLOEXEC);
    char* buffer = nullptr;
    std::size_t size = 0;
    // The output is collected in memory; open_memstream owns the growing buffer until the stream
    // is closed.
    std::FILE* out = open_memstream(&buffer, &size);
    convert::StreamSink sink(out);
    Converted converted;
    // The options pass the command-line reader table, whether metadata is kept, and the optional
    // background to lay transparency over.
    converted.result = convert::convert(
        fd, sink, settings, {convert::kCommandLineReaders, keepMetadata, background, std::nullopt});
    // The stream must be closed before buffer and size are read, since open_memstream only sets
    // them on fflush or fclose; the caller then owns the buffer and frees it below.
    std::fclose(out);
    ::close(fd);
    converted.jpeg = testing::decodeJpeg(Bytes(buffer, buffer + size));
    std::free(buffer);
    return converted;
}

// The largest difference of any sample.
int largestDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    // A length mismatch starts at 256, above any possible sample difference of 255, so it fails
    // every tolerance.
    int largest = a.size() == b.size() ? 0 : 256;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        // The uint8_t samples promote to int, so the subtraction can go negative before std::abs.
        largest = std::max(largest, std::abs(a[i] - b[i]));
    }
    return largest;
}

// Output near enough to lossless for the colours to be compared within a few levels.
convert::EncoderSettings faithful() {
    convert::EncoderSettings settings;
    // Top quality and luma sampling factors of 1 keep the JPEG's loss within a few levels.
    settings.quality = 100;
    settings.lumaSamplingH = settings.lumaSamplingV = 1;
    return settings;
}
// Tolerance, in levels out of 255, for every pixel comparison in this file.
constexpr int kFaithfulLevels = 4;

// Smooth content, so that the JPEG's loss stays small.
std::uint8_t ramp(int at, int scale) {
    // Clamps at 255: at 40 with scale 8 gives 320, stored as 255.
    return static_cast<std::uint8_t>(std::min(255, at * scale));
}

// A picture of 1 MiB or more is held to the same result: no reader may take it on its size.
constexpr std::uint64_t kLarge = 1 << 20;

using testing::noiseAt;

// A small picture, and one whose file holds more than 1 MiB (noise in each sample's low byte,
// which scaling to 8 bits drops, keeps the PNG from compressing).
TEST(SixteenBitPng, IsScaledToEightBits) {
    // Only the second size is meant to cross kLarge, as the assertion below checks.
    for (const auto& [width, height] : {std::pair{32, 24}, std::pair{640, 480}}) {
        // The high byte is a 32-step ramp, for example x 320 of 640 gives 16 times 8 = 128; the
        // low byte is noise.
        const auto rgb16 = [&](int x, int y) {
            const auto noise = [&](int c) { return noiseAt(x, y, c); };
            return std::array<std::uint16_t, 3>{
                static_cast<std::uint16_t>(ramp(x * 32 / width, 8) << 8 | noise(0)),
                static_cast<std::uint16_t>(ramp(y * 32 / height, 8) << 8 | noise(1)),
                static_cast<std::uint16_t>(0x80 << 8 | noise(2))};
        };
        const Bytes png = testing::pngWith(width, height, 16, rgb16, {}, {});
        // Proves the small picture stays under 1 MiB and the large one exceeds it, so both sides
        // of that size are exercised.
        ASSERT_EQ(png.size() > kLarge, width > 32) << png.size();
        const Converted converted = convertAsTheCommandLine(png, faithful());
        ASSERT_EQ(converted.result.code, kConverted) << converted.result.reason;
        std::vector<std::uint8_t> expected;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                for (const std::uint16_t sample : rgb16(x, y)) {
                    // Rounded 16-to-8-bit scaling: 0x80FF (33023) gives (33023 * 255 + 32767) /
                    // 65535 = 128, the same as 0x8000, so the noise byte never moves the expected
                    // value here.
                    expected.push_back(static_cast<std::uint8_t>((sample * 255L + 32767) / 65535));
                }
            }
        }
        EXPECT_LE(largestDifference(converted.jpeg.pixels, expected), kFaithfulLevels) << width;
    }
}

// Ink stored inverted, as Adobe's CMYK JPEGs hold it: 255 is no ink.
std::vector<std::uint8_t> cmykAt(int x, int y) {
    // The last two channels are fixed, so only cyan and magenta vary across the picture.
    return {static_cast<std::uint8_t>(255 - ramp(x, 8)),
            static_cast<std::uint8_t>(255 - ramp(y, 8)), 200, 230};
}

TEST(CmykJpeg, GoesThroughItsProfileAndCarriesNoCmykProfile) {
    constexpr int kWidth = 32, kHeight = 24;
    const Bytes profile = testing::cmykProfile();
    ASSERT_FALSE(profile.empty());
    const Bytes source = testing::jpegWith(kWidth, kHeight, 4, cmykAt, profile, {}, 100);
    // What the source holds after its own JPEG round trip, through LittleCMS.
    const testing::DecodedJpeg stored = testing::decodeJpeg(source);
    // The source must decode as four components, or the test would not be exercising CMYK at all.
    ASSERT_EQ(stored.components, 4);
    const Converted converted = convertAsTheCommandLine(source, faithful());
    ASSERT_EQ(converted.result.code, kConverted) << converted.result.reason;
    // The output is RGB, and the CMYK profile is not embedded in it.
    EXPECT_EQ(converted.jpeg.components, 3);
    EXPECT_TRUE(converted.jpeg.profile.empty());
    // The expected colours come from the decoded source passed through the same profile, so the
    // source's own JPEG loss is not counted against the conversion.
    EXPECT_LE(largestDifference(converted.jpeg.pixels, testing::cmykToSrgb(profile, stored.pixels)),
              kFaithfulLevels);
}

// A small picture, and one of noise whose file holds more than 1 MiB.
TEST(CmykJpeg, WithoutAProfileIsInvertedPlainly) {
    for (const auto& [width, height] : {std::pair{32, 24}, std::pair{480, 360}}) {
        const Bytes source = testing::jpegWith(
            width, height, 4,
            [&](int x, int y) {
                // The small picture uses smooth ink ramps; the large one uses noise in all four
                // channels so its file cannot compress below 1 MiB.
                if (width == 32) {
                    return cmykAt(x, y);
                }
                return std::vector<std::uint8_t>{noiseAt(x, y, 0), noiseAt(x, y, 1),
                                                 noiseAt(x, y, 2), noiseAt(x, y, 3)};
            },
            {}, {}, 100);
        ASSERT_EQ(source.size() > kLarge, width > 32) << source.size();
        const testing::DecodedJpeg stored = testing::decodeJpeg(source);
        const Converted converted = convertAsTheCommandLine(source, faithful());
        ASSERT_EQ(converted.result.code, kConverted) << converted.result.reason;
        std::vector<std::uint8_t> expected;
        // Steps over whole CMYK quadruplets only.
        for (std::size_t i = 0; i + 3 < stored.pixels.size(); i += 4) {
            // With inverted ink, each colour is the stored channel times the stored black over
            // 255, rounded: cyan stored 255 (no ink) with black stored 230 gives (255 * 230 + 127)
            // / 255 = 230 red.
            const int black = stored.pixels[i + 3];
            for (int c = 0; c < 3; ++c) {
                expected.push_back(
                    static_cast<std::uint8_t>((stored.pixels[i + c] * black + 127) / 255));
            }
        }
        EXPECT_LE(largestDifference(converted.jpeg.pixels, expected), kFaithfulLevels) << width;
    }
}

// Each case builds its profile, embeds it and an EXIF block in its source, and states the output
// mode, whether metadata is kept, and which of the two blocks must appear in the JPEG.
struct MetadataCase {
    const char* name;
    std::function<Bytes(const Bytes& profile, const Bytes& exif)> source;
    std::function<Bytes()> profile;
    bool grayscale;
    bool keepMetadata;
    bool profileCarried;
    bool exifCarried;
};

std::vector<std::uint8_t> greyAt(int x, int y) {
    return {ramp(x + y, 4)};
}
std::vector<std::uint8_t> colourAt(int x, int y) {
    return {ramp(x, 8), ramp(y, 8), 120};
}
// Multiplying by 257 maps 8 bits exactly onto 16: 255 gives 65535, and 0x7878 is 120 times 257,
// matching colourAt's third channel.
std::array<std::uint16_t, 3> colour16At(int x, int y) {
    return {static_cast<std::uint16_t>(ramp(x, 8) * 257),
            static_cast<std::uint16_t>(ramp(y, 8) * 257), 0x7878};
}

Bytes colourJpeg(const Bytes& profile, const Bytes& exif) {
    return testing::jpegWith(32, 24, 3, colourAt, profile, exif);
}
Bytes greyJpeg(const Bytes& profile, const Bytes& exif) {
    return testing::jpegWith(32, 24, 1, greyAt, profile, exif);
}
Bytes colourPng(const Bytes& profile, const Bytes& exif) {
    return testing::pngWith(32, 24, 8, colour16At, profile, exif);
}
Bytes pngOf16Bits(const Bytes& profile, const Bytes& exif) {
    return testing::pngWith(32, 24, 16, colour16At, profile, exif);
}

class Metadata : public ::testing::TestWithParam<MetadataCase> {};

TEST_P(Metadata, IsCarriedWhereItFitsTheJpeg) {
    const MetadataCase& c = GetParam();
    const Bytes profile = c.profile();
    // Every case uses the same orientation-6 EXIF block, compared byte for byte with the output's.
    const Bytes exif = testing::exifOfOrientation(6);
    // An empty profile would make "carried" and "dropped" indistinguishable, since a dropped
    // profile is checked as empty.
    ASSERT_FALSE(profile.empty());
    convert::EncoderSettings settings;
    settings.grayscale = c.grayscale;
    const Converted converted =
        convertAsTheCommandLine(c.source(profile, exif), settings, c.keepMetadata);
    ASSERT_EQ(converted.result.code, kConverted) << converted.result.reason;
    // A dropped block must leave the JPEG with none at all, not a changed one.
    EXPECT_EQ(converted.jpeg.profile, c.profileCarried ? profile : Bytes{});
    EXPECT_EQ(converted.jpeg.exif, c.exifCarried ? exif : Bytes{});
}

// The four flags are, in order: grey output, keep metadata, profile expected, EXIF expected. EXIF
// is expected whenever metadata is kept; the profile is expected only when its colour space
// matches the output's.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, Metadata,
    ::testing::Values(MetadataCase{"JpegRgbProfileAndOrientation", colourJpeg, testing::srgbProfile,
                                   false, true, true, true},
                      MetadataCase{"PngRgbProfileAndOrientation", colourPng, testing::srgbProfile,
                                   false, true, true, true},
                      MetadataCase{"SixteenBitPngKeepsBoth", pngOf16Bits, testing::srgbProfile,
                                   false, true, true, true},
                      MetadataCase{"StripKeepsNeither", colourJpeg, testing::srgbProfile, false,
                                   false, false, false},
                      MetadataCase{"GreyOutputDropsAnRgbProfile", colourJpeg, testing::srgbProfile,
                                   true, true, false, true},
                      MetadataCase{"GreyOutputKeepsAGreyProfile", greyJpeg, testing::greyProfile,
                                   true, true, true, true},
                      MetadataCase{"ColourOutputDropsAGreyProfile", greyJpeg, testing::greyProfile,
                                   false, true, false, true},
                      MetadataCase{"CmykProfileNeverReachesTheJpeg",
                                   [](const Bytes& profile, const Bytes& exif) {
                                       return testing::jpegWith(32, 24, 4, cmykAt, profile, exif);
                                   },
                                   testing::cmykProfile, false, true, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct BackgroundCase {
    const char* name;
    std::function<Bytes()> source;
    // No background means the conversion is given none.
    std::optional<convert::Background> background;
    // The colour expected at x (every row alike).
    std::function<testing::Rgb(int x)> expected;
};

constexpr int kAlphaWidth = 16;
// Alpha rises from 0 at the left to 255 at the right, over a colour that is the same throughout.
int alphaAt(int x, int) {
    // Over 16 columns alpha runs 0 to 255: x 8 gives 8 * 255 / 15 = 136.
    return x * 255 / (kAlphaWidth - 1);
}
std::uint8_t over(int colour, int alpha, int background) {
    // Rounded alpha blend: colour 40 at alpha 136 over 255 gives (5440 + 30345 + 127) / 255 = 140.
    return static_cast<std::uint8_t>((colour * alpha + background * (255 - alpha) + 127) / 255);
}

class Transparency : public ::testing::TestWithParam<BackgroundCase> {};

TEST_P(Transparency, IsKeptOrLaidOverTheBackground) {
    const BackgroundCase& c = GetParam();
    const Converted converted = convertAsTheCommandLine(c.source(), faithful(), true, c.background);
    ASSERT_EQ(converted.result.code, kConverted) << converted.result.reason;
    // Even RGBA sources must come out as three-component JPEGs.
    ASSERT_EQ(converted.jpeg.components, 3);
    std::vector<std::uint8_t> expected;
    for (int y = 0; y < converted.jpeg.height; ++y) {
        for (int x = 0; x < converted.jpeg.width; ++x) {
            // The expected colour depends only on the column, so every row repeats it.
            const testing::Rgb colour = c.expected(x);
            expected.insert(expected.end(), {colour.r, colour.g, colour.b});
        }
    }
    EXPECT_LE(largestDifference(converted.jpeg.pixels, expected), kFaithfulLevels);
}

const testing::Rgb kUnder{40, 200, 90};

INSTANTIATE_TEST_SUITE_P(
    CommandLine, Transparency,
    ::testing::Values(
        BackgroundCase{"RgbaKeepsTheColourUnderByDefault",
                       [] {
                           return testing::pngRgba(
                               kAlphaWidth, 8, [](int, int) { return kUnder; }, alphaAt);
                       },
                       std::nullopt, [](int) { return kUnder; }},
        BackgroundCase{"RgbaOverRed",
                       [] {
                           return testing::pngRgba(
                               kAlphaWidth, 8, [](int, int) { return kUnder; }, alphaAt);
                       },
                       convert::Background{255, 0, 0},
                       [](int x) {
                           const int alpha = alphaAt(x, 0);
                           // Red is blended toward 255 while green and blue are blended toward 0.
                           return testing::Rgb{over(kUnder.r, alpha, 255), over(kUnder.g, alpha, 0),
                                               over(kUnder.b, alpha, 0)};
                       }},
        BackgroundCase{"PaletteTransparencyOverWhite",
                       [] {
                           // Index 1 is fully transparent.
                           return testing::pngPaletteWithAlpha(
                               kAlphaWidth, 8, {{40, 200, 90}, {250, 10, 10}}, {255, 0},
                               [](int x, int) { return x < kAlphaWidth / 2 ? 0 : 1; });
                       },
                       convert::Background{255, 255, 255},
                       [](int x) {
                           // The left half uses opaque index 0, which has kUnder's values; the
                           // right half is fully transparent and must show the white background.
                           return x < kAlphaWidth / 2 ? kUnder : testing::Rgb{255, 255, 255};
                       }}),
    [](const auto& info) { return std::string(info.param.name); });

// Where a stored pixel (x, y) of a width x height picture shows, for each EXIF orientation.
std::pair<int, int> shownAt(int orientation, int x, int y, int width, int height) {
    // Orientations 5 to 8 swap the axes, so the shown picture is height wide; for orientation 6,
    // stored (4, 12) of 16 x 16 shows at (3, 4).
    switch (orientation) {
    case 2:
        return {width - 1 - x, y};
    case 3:
        return {width - 1 - x, height - 1 - y};
    case 4:
        return {x, height - 1 - y};
    case 5:
        return {y, x};
    case 6:
        return {height - 1 - y, x};
    case 7:
        return {height - 1 - y, width - 1 - x};
    case 8:
        return {y, width - 1 - x};
    default:
        return {x, y};
    }
}

// A TIFF's rows come out flipped as its Orientation tag says; the JPEG's EXIF orientation says
// what a viewer still has to do. Together they must show what the TIFF shows, for all eight.
TEST(TiffOrientation, ShowsAsTheTiffDoes) {
    // Four 8 x 8 blocks of plain colours, so that the JPEG keeps each block's colour.
    constexpr int kWidth = 16, kHeight = 16;
    // Four distinct colours let a flip or transpose be told apart by which block lands where.
    const testing::Rgb colours[] = {{250, 0, 0}, {0, 250, 0}, {0, 0, 250}, {250, 250, 0}};
    // Block index is row times 2 plus column: (12, 4) gives 0 * 2 + 1, green.
    const auto block = [&](int x, int y) { return colours[(y / 8) * 2 + x / 8]; };
    // Not square in its blocks' arrangement under a transpose: red top left, green top right.
    testing::TemporaryFolder folder;
    // Each orientation rewrites the same file path before converting it.
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const std::string tiff = folder.path("turned.tif");
        ASSERT_TRUE(testing::writeTiff(tiff.c_str(), kWidth, kHeight, block, false, orientation));
        const Converted converted = convertAsTheCommandLine(testing::contentOf(tiff), faithful());
        ASSERT_EQ(converted.result.code, kConverted) << converted.result.reason;
        // No EXIF means the pixels are already upright (1); an unreadable tag gives 0, which
        // shownAt treats like 1.
        const int told = converted.jpeg.exif.empty()
                             ? 1
                             : convert::exifOrientation(converted.jpeg.exif).value_or(0);
        // Samples only block centres (4 and 12), away from the edges where JPEG loss blurs
        // colours.
        for (int y = 4; y < kHeight; y += 8) {
            for (int x = 4; x < kWidth; x += 8) {
                // Where the TIFF shows its stored pixel (x, y), the JPEG must show its colour.
                const auto [shownX, shownY] = shownAt(orientation, x, y, kWidth, kHeight);
                bool found = false;
                // Searches for the JPEG pixel that, after the EXIF orientation is applied, shows
                // where the TIFF shows its pixel. Any split between flipping rows and tagging EXIF
                // passes, as long as the two together match.
                for (int jy = 0; jy < converted.jpeg.height && !found; ++jy) {
                    for (int jx = 0; jx < converted.jpeg.width && !found; ++jx) {
                        found = shownAt(told, jx, jy, converted.jpeg.width,
                                        converted.jpeg.height) == std::pair{shownX, shownY};
                        if (found) {
                            // Pixels are row-major with three bytes each.
                            const std::uint8_t* pixel =
                                &converted.jpeg
                                     .pixels[(static_cast<std::size_t>(jy) * converted.jpeg.width +
                                              jx) *
                                             3];
                            const testing::Rgb stored = block(x, y);
                            EXPECT_NEAR(pixel[0], stored.r, kFaithfulLevels)
                                << "orientation " << orientation << " at " << x << "," << y;
                            EXPECT_NEAR(pixel[1], stored.g, kFaithfulLevels)
                                << "orientation " << orientation << " at " << x << "," << y;
                            EXPECT_NEAR(pixel[2], stored.b, kFaithfulLevels)
                                << "orientation " << orientation << " at " << x << "," << y;
                        }
                    }
                }
                // Fails when no JPEG pixel shows at that place, for example when the output's size
                // does not fit the orientation.
                EXPECT_TRUE(found) << "orientation " << orientation;
            }
        }
    }
}

TEST(Metadata, DamagedProfileIsDropped) {
    Bytes profile = testing::srgbProfile();
    // Halving the profile leaves an incomplete block embedded in the source.
    profile.resize(profile.size() / 2);
    const Converted converted =
        convertAsTheCommandLine(colourJpeg(profile, {}), convert::EncoderSettings{});
    // A damaged profile must not fail the conversion, only be left out of the output.
    ASSERT_EQ(converted.result.code, kConverted) << converted.result.reason;
    EXPECT_TRUE(converted.jpeg.profile.empty());
}

} // namespace
} // namespace kelmora
