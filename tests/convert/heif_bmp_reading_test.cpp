// SPDX-License-Identifier: MIT
// The command line's readers of HEIF, AVIF and the bitmaps of 8 and 32 bits. kelmora-convert runs
// as a child process: its HEIF and AVIF pictures are held to another decoder's pixels, its
// bitmaps to cjpeg's bytes, and the kinds it does not read are named with nothing written. The
// EXIF orientation helper and the HEIF metadata are checked in the process.
#include "convert/readers/exif_orientation.h"
#include "convert/readers/reader_table.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/jpeg_frame.h"
#include "tests/support/magick_samples.h"
#include "tests/support/temporary_folder.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::Finished;
using testing::installed;
using testing::qpath;
using testing::Rgb;
using testing::run;
using testing::samplesOf;

const fs::path kFixtures = fs::path(KELMORA_SOURCE_DIR) / "tests/fixtures";

// The mean absolute difference of each of the three channels.
std::array<double, 3> meanDifference(const QByteArray& a, const QByteArray& b) {
    std::array<double, 3> sums{};
    for (qsizetype i = 0; i < a.size(); ++i) {
        sums[i % 3] +=
            std::abs(static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]));
    }
    for (double& sum : sums) {
        sum /= static_cast<double>(a.size() / 3);
    }
    return sums;
}

struct HeifCase {
    const char* name;
    const char* fixture;
    QStringList options;
    // A picture file ImageMagick reads: the fixture itself (through its libheif), or a decode of
    // it committed beside where ImageMagick drops what the case is about (alpha).
    const char* reference;
    int width;
    int height;
    // The largest mean absolute difference per channel after the JPEG round trip (quality 75,
    // 4:2:0): the chroma of the smallest pictures' sharp edges costs up to about 5.
    double tolerance;
};

const HeifCase kHeifCases[] = {
    {"HeicOfOddSize", "heif_gradient.heic", {}, "heif_gradient.heic", 63, 47, 6.0},
    {"Avif", "avif_gradient.avif", {}, "avif_gradient.avif", 63, 47, 6.0},
    // Without a background the colours under the alpha are written; ImageMagick reads only them.
    {"HeicWithAlphaLeftOut", "heif_alpha.heic", {}, "heif_alpha.heic", 48, 32, 8.0},
    {"HeicWithAlphaOverWhite",
     "heif_alpha.heic",
     {"--background=white"},
     "heif_alpha_over_white.png",
     48,
     32,
     6.0},
    // 40 x 24 as coded, turned upright by its irot.
    {"HeicTurnedByIrot",
     "heif_rotated_icc_exif.heic",
     {},
     "heif_rotated_icc_exif.heic",
     24,
     40,
     6.0},
};

class HeifPictures : public ::testing::TestWithParam<HeifCase> {};

TEST_P(HeifPictures, AreWrittenAsAnotherDecoderSeesThem) {
    if (!installed("convert")) {
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    }
    const HeifCase& c = GetParam();
    testing::TemporaryFolder folder;
    const fs::path target = folder.path() / "out.jpg";
    const Finished finished = run(
        KELMORA_CONVERT, QStringList(c.options) << qpath(kFixtures / c.fixture) << qpath(target));
    ASSERT_EQ(finished.status, 0) << finished.err.toStdString();
    const Bytes jpeg = testing::contentOf(target);
    const auto frame = testing::jpegFrameHeader(jpeg);
    ASSERT_TRUE(frame);
    EXPECT_EQ(jpeg[*frame + 5] << 8 | jpeg[*frame + 6], c.height);
    EXPECT_EQ(jpeg[*frame + 7] << 8 | jpeg[*frame + 8], c.width);

    const QByteArray ours = samplesOf(target);
    const QByteArray reference = samplesOf(kFixtures / c.reference);
    ASSERT_EQ(ours.size(), c.width * c.height * 3);
    ASSERT_EQ(reference.size(), ours.size());
    for (const double difference : meanDifference(ours, reference)) {
        EXPECT_LE(difference, c.tolerance);
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, HeifPictures, ::testing::ValuesIn(kHeifCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The fixture as the command line reads it, with the request.
convert::Accepted readHeif(const char* fixture, convert::ReadingRequest request,
                           std::FILE*& stream) {
    const fs::path file = kFixtures / fixture;
    stream = std::fopen(file.c_str(), "rb");
    convert::SourceFile source{stream, fs::file_size(file), request};
    return convert::acceptHeif(source);
}

TEST(HeifMetadata, TheProfileIsCarriedAndTheExifSaysUpright) {
    std::FILE* stream = nullptr;
    auto accepted =
        readHeif("heif_rotated_icc_exif.heic",
                 {.metadata = true, .alpha = false, .thumbnailBox = {}, .threads = 0}, stream);
    ASSERT_TRUE(accepted) << accepted.reason();
    const convert::RowSource& rows = **accepted;
    EXPECT_EQ(rows.width, 24);
    EXPECT_EQ(rows.height, 40);
    // The 580-byte profile as stored, its signature at 36.
    ASSERT_EQ(rows.metadata.iccProfile.size(), 580u);
    EXPECT_EQ(
        std::string(rows.metadata.iccProfile.begin() + 36, rows.metadata.iccProfile.begin() + 40),
        "acsp");
    // The block held only Orientation 6; the picture is turned, so it now says 1.
    EXPECT_EQ(rows.metadata.exif, convert::exifWithOnlyOrientation(1));
    std::fclose(stream);

    auto plain = readHeif("heif_rotated_icc_exif.heic", {}, stream);
    ASSERT_TRUE(plain);
    EXPECT_TRUE((*plain)->metadata.iccProfile.empty());
    EXPECT_TRUE((*plain)->metadata.exif.empty());
    std::fclose(stream);
}

TEST(HeifAlpha, IsGivenOnlyWhenAskedFor) {
    std::FILE* stream = nullptr;
    auto withAlpha =
        readHeif("heif_alpha.heic",
                 {.metadata = false, .alpha = true, .thumbnailBox = {}, .threads = 0}, stream);
    ASSERT_TRUE(withAlpha) << withAlpha.reason();
    convert::RowSource& rows = **withAlpha;
    ASSERT_EQ(rows.form, convert::PixelForm::ColourAlpha);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(rows.width) * 4);
    std::vector<int> alphaOfRows;
    for (int y = 0; y < rows.height; ++y) {
        ASSERT_TRUE(rows.readRow(row));
        alphaOfRows.push_back(row[0]);
    }
    // Opaque at the top, transparent at the bottom, the colour (yellow at the top) after it.
    EXPECT_GE(alphaOfRows.front(), 250);
    EXPECT_LE(alphaOfRows.back(), 5);
    std::fclose(stream);

    auto withoutAlpha = readHeif("heif_alpha.heic", {}, stream);
    ASSERT_TRUE(withoutAlpha);
    EXPECT_EQ((*withoutAlpha)->form, convert::PixelForm::Colour);
    std::fclose(stream);
}

// EXIF blocks for the orientation helper.
Bytes bigEndianWithMakeFirst(int orientation) {
    return {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 2,
            // Make, ASCII, 4 bytes in the entry
            0x01, 0x0F, 0, 2, 0, 0, 0, 4, 'A', 'B', 'C', 0,
            // Orientation, SHORT, 1
            0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, static_cast<std::uint8_t>(orientation), 0, 0, 0, 0, 0,
            0};
}

Bytes withByte(Bytes bytes, std::size_t at, std::uint8_t value) {
    bytes[at] = value;
    return bytes;
}

Bytes cutShort(Bytes bytes, std::size_t by) {
    bytes.resize(bytes.size() - by);
    return bytes;
}

struct OrientationCase {
    const char* name;
    Bytes block;
    int stored; // 0: no tag found
};

const OrientationCase kOrientationCases[] = {
    {"BuiltLittleEndian", convert::exifWithOnlyOrientation(6), 6},
    {"BigEndianSecondEntry", bigEndianWithMakeFirst(8), 8},
    {"IfdPastTheEnd", withByte(convert::exifWithOnlyOrientation(6), 7, 0xF0), 0},
    {"EntryCountPastTheEnd", withByte(bigEndianWithMakeFirst(3), 9, 9), 3},
    {"EntriesCutShort", cutShort(bigEndianWithMakeFirst(3), 8), 0},
    {"OrientationNotAShort", withByte(convert::exifWithOnlyOrientation(6), 12, 4), 0},
    {"NotTiff", withByte(convert::exifWithOnlyOrientation(6), 0, 'X'), 0},
    {"Empty", {}, 0},
};

class ExifOrientation : public ::testing::TestWithParam<OrientationCase> {};

TEST_P(ExifOrientation, IsFoundAndSetWithinTheBlockOnly) {
    const OrientationCase& c = GetParam();
    const std::optional<int> stored = convert::exifOrientation(c.block);
    EXPECT_EQ(stored.value_or(0), c.stored);
    Bytes changed = c.block;
    EXPECT_EQ(convert::setExifOrientation(changed, 1), c.stored != 0);
    if (c.stored == 0) {
        EXPECT_EQ(changed, c.block);
        return;
    }
    EXPECT_EQ(convert::exifOrientation(changed), 1);
    // Only the value's low byte differs.
    std::size_t differing = 0;
    for (std::size_t i = 0; i < changed.size(); ++i) {
        differing += changed[i] != c.block[i] ? 1 : 0;
    }
    EXPECT_EQ(differing, 1u);
}

INSTANTIATE_TEST_SUITE_P(Blocks, ExifOrientation, ::testing::ValuesIn(kOrientationCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Bitmaps: what kelmora-convert writes with its defaults, byte for byte what cjpeg -quality 75
// -optimize writes. cjpeg reads neither top-down rows nor bit masks (nor headers of 108 bytes):
// those are held to cjpeg's bytes for the same picture stored bottom-up without masks.
Rgb pattern(int x, int y) {
    return {static_cast<std::uint8_t>(13 * x + y), static_cast<std::uint8_t>(7 * y),
            static_cast<std::uint8_t>(x * y + 40)};
}
int indexPattern(int x, int y) {
    return (5 * x + 3 * y) % 256;
}
std::vector<Rgb> colours() {
    std::vector<Rgb> table;
    for (int i = 0; i < 256; ++i) {
        table.push_back({static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>(255 - i),
                         static_cast<std::uint8_t>(i * i)});
    }
    return table;
}
std::vector<Rgb> greys() {
    std::vector<Rgb> table;
    for (int i = 0; i < 256; ++i) {
        const auto level = static_cast<std::uint8_t>(255 - i);
        table.push_back({level, level, level});
    }
    return table;
}
const std::vector<Rgb> kFour{{255, 0, 0}, {0, 160, 0}, {0, 0, 255}, {240, 240, 240}};

struct BmpCase {
    const char* name;
    std::function<Bytes()> converted;
    std::function<Bytes()> forCjpeg; // nothing: the same file
};

Bytes bmp8(int width, int height, bool topDown = false) {
    return testing::bmpIndexed(width, height, 8, colours(), indexPattern, topDown);
}

const BmpCase kBmpCases[] = {
    {"Eight1x1", [] { return bmp8(1, 1); }, {}},
    {"Eight7x5", [] { return bmp8(7, 5); }, {}},
    {"Eight64x48", [] { return bmp8(64, 48); }, {}},
    {"Eight301x199", [] { return bmp8(301, 199); }, {}},
    {"EightTopDown", [] { return bmp8(33, 17, true); }, [] { return bmp8(33, 17); }},
    {"EightOfFourColours",
     [] { return testing::bmpIndexed(19, 11, 8, kFour, [](int x, int y) { return (x + y) % 4; }); },
     {}},
    // cjpeg writes one component for a table of greys only.
    {"EightOfGreys", [] { return testing::bmpIndexed(37, 21, 8, greys(), indexPattern); }, {}},
    {"ThirtyTwo1x1", [] { return testing::bmp32(1, 1, pattern); }, {}},
    {"ThirtyTwo33x17", [] { return testing::bmp32(33, 17, pattern); }, {}},
    {"ThirtyTwo301x199", [] { return testing::bmp32(301, 199, pattern); }, {}},
    {"ThirtyTwoTopDown", [] { return testing::bmp32(31, 9, pattern, true); },
     [] { return testing::bmp32(31, 9, pattern); }},
    {"ThirtyTwoMasks",
     [] { return testing::bmp32Masks(29, 15, pattern, 0, [](int, int) { return 3; }); },
     [] { return testing::bmp32(29, 15, pattern); }},
    // Alpha is read only with a background: without one, the colours are written as stored.
    {"ThirtyTwoMasksWithAlpha",
     [] {
         return testing::bmp32Masks(29, 15, pattern, 0xFF000000, [](int x, int) { return 8 * x; });
     },
     [] { return testing::bmp32(29, 15, pattern); }},
};

class BitmapsAsCjpegWritesThem : public ::testing::TestWithParam<BmpCase> {};

TEST_P(BitmapsAsCjpegWritesThem, ByteForByte) {
    if (!installed("cjpeg")) {
        GTEST_SKIP() << "cjpeg is not installed";
    }
    const BmpCase& c = GetParam();
    testing::TemporaryFolder folder;
    const std::string source = folder.put("source.bmp", c.converted());
    const std::string peerSource = c.forCjpeg ? folder.put("peer.bmp", c.forCjpeg()) : source;
    const std::string ours = folder.path("ours.jpg");
    const std::string theirs = folder.path("theirs.jpg");
    const Finished converted =
        run(KELMORA_CONVERT, {QString::fromStdString(source), QString::fromStdString(ours)});
    ASSERT_EQ(converted.status, 0) << converted.err.toStdString();
    const Finished peer =
        run("cjpeg", {"-quality", "75", "-optimize", "-outfile", QString::fromStdString(theirs),
                      QString::fromStdString(peerSource)});
    ASSERT_EQ(peer.status, 0) << peer.err.toStdString();
    const Bytes ourBytes = testing::contentOf(fs::path(ours));
    ASSERT_FALSE(ourBytes.empty());
    EXPECT_TRUE(ourBytes == testing::contentOf(fs::path(theirs)));
}

INSTANTIATE_TEST_SUITE_P(Bitmaps, BitmapsAsCjpegWritesThem, ::testing::ValuesIn(kBmpCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Kinds that no reader reads: named on standard error, status 3, no target.
Bytes withField(Bytes bytes, std::size_t at, std::uint8_t value) {
    bytes[at] = value;
    return bytes;
}
constexpr std::size_t kBitsAt = 28;
constexpr std::size_t kCompressionAt = 30;

struct KindCase {
    const char* name;
    std::function<Bytes()> bytes;
    const char* kind;
};

const KindCase kKindCases[] = {
    {"TwoBits", [] { return withField(testing::bmp24(9, 5, pattern), kBitsAt, 2); },
     "BMP of a depth other than 1, 4, 8, 16, 24 or 32 bits"},
    {"Rle8OfFourBits",
     [] {
         return withField(testing::bmpIndexed(9, 5, 4, kFour, [](int x, int) { return x % 4; }),
                          kCompressionAt, 1);
     },
     "BMP compressed with RLE8 at other than 8 bits"},
    {"Png", [] { return withField(testing::bmp24(9, 5, pattern), kCompressionAt, 5); },
     "BMP holding a PNG"},
    {"OtherMasks",
     [] { return testing::bmp32Masks(9, 5, pattern, 0x0F000000, [](int, int) { return 0; }); },
     "BMP of bit masks other than 8 bits of each colour"},
};

class UnreadKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(UnreadKinds, AreNamedAndLeaveNoTarget) {
    const KindCase& c = GetParam();
    testing::TemporaryFolder folder;
    const std::string source = folder.put("x.bmp", c.bytes());
    const std::string target = folder.path("y.jpg");
    const Finished finished =
        run(KELMORA_CONVERT, {QString::fromStdString(source), QString::fromStdString(target)});
    EXPECT_EQ(finished.status, 3);
    EXPECT_EQ(finished.err.toStdString(), "kelmora-convert: " + source +
                                              ": not a picture that can be read: " + c.kind +
                                              " is not supported\n");
    EXPECT_FALSE(fs::exists(target));
}

INSTANTIATE_TEST_SUITE_P(Bitmaps, UnreadKinds, ::testing::ValuesIn(kKindCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kelmora
