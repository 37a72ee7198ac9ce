// SPDX-License-Identifier: MIT
// The TIFF reader's two ways to the pixels, streamed as the strips are read and the whole picture
// read at once, over a small damaged fixture and over the peer corpus's TIFFs and truncated copies
// of them: the same result and the same JPEG bytes every time.
#include "convert/jpeg_writer.h"
#include "convert/tiff_reader.h"
#include "imaging/canvas_decoders.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/memory_conversion.h"
#include "tests/support/peer_corpus.h"
#include "tests/support/temporary_folder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::Rgb;

using testing::Result;

// What the converter makes of TIFF bytes through one way of reading them.
testing::Conversion convertThrough(const Bytes& tiff, convert::TiffReading reading) {
    return testing::convertInMemory(tiff, [reading](convert::SourceFile& source) {
        return convert::acceptTiff(source, reading);
    });
}

void putU16(Bytes& bytes, std::size_t at, std::uint32_t value) {
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}
void putU32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    putU16(bytes, at, value & 0xFFFF);
    putU16(bytes, at + 2, value >> 16);
}

// An uncompressed 8-bit RGB TIFF with its directory first, as many writers store it, so that
// cutting the file short damages strips and leaves the directory whole.
Bytes tiffDirectoryFirst(int width, int height, int rowsPerStrip, const testing::PixelAt& pixel) {
    const int strips = (height + rowsPerStrip - 1) / rowsPerStrip;
    constexpr std::size_t kDirectory = 8;
    constexpr int kEntries = 10;
    const std::size_t bits = kDirectory + 2 + 12 * kEntries + 4;
    const std::size_t offsets = bits + 6;
    const std::size_t counts = offsets + 4 * static_cast<std::size_t>(strips);
    const std::size_t pixels = counts + 4 * static_cast<std::size_t>(strips);
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(width);
    Bytes tiff(pixels + rowBytes * static_cast<std::size_t>(height));
    tiff[0] = 'I';
    tiff[1] = 'I';
    putU16(tiff, 2, 42);
    putU32(tiff, 4, kDirectory);
    putU16(tiff, kDirectory, kEntries);
    struct Entry {
        std::uint16_t tag, type;
        std::uint32_t count, value;
    };
    constexpr std::uint16_t kShort = 3, kLong = 4;
    const auto stripCount = static_cast<std::uint32_t>(strips);
    const Entry entries[kEntries] = {
        {256, kLong, 1, static_cast<std::uint32_t>(width)},
        {257, kLong, 1, static_cast<std::uint32_t>(height)},
        {258, kShort, 3, static_cast<std::uint32_t>(bits)},
        {259, kShort, 1, 1}, // no compression
        {262, kShort, 1, 2}, // RGB
        {273, kLong, stripCount, static_cast<std::uint32_t>(strips == 1 ? pixels : offsets)},
        {277, kShort, 1, 3},
        {278, kLong, 1, static_cast<std::uint32_t>(rowsPerStrip)},
        {279, kLong, stripCount,
         static_cast<std::uint32_t>(strips == 1 ? rowBytes * height : counts)},
        {284, kShort, 1, 1}, // samples pixel by pixel
    };
    for (int i = 0; i < kEntries; ++i) {
        const std::size_t at = kDirectory + 2 + 12 * static_cast<std::size_t>(i);
        putU16(tiff, at, entries[i].tag);
        putU16(tiff, at + 2, entries[i].type);
        putU32(tiff, at + 4, entries[i].count);
        putU32(tiff, at + 8, entries[i].value);
    }
    for (int i = 0; i < 3; ++i) {
        putU16(tiff, bits + 2 * static_cast<std::size_t>(i), 8);
    }
    for (int strip = 0; strip < strips; ++strip) {
        const int rows = std::min(rowsPerStrip, height - strip * rowsPerStrip);
        const std::size_t at = static_cast<std::size_t>(strip);
        putU32(tiff, offsets + 4 * at,
               static_cast<std::uint32_t>(pixels + rowBytes * rowsPerStrip * at));
        putU32(tiff, counts + 4 * at, static_cast<std::uint32_t>(rowBytes * rows));
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgb colour = pixel(x, y);
            const std::size_t at = pixels + rowBytes * y + 3 * static_cast<std::size_t>(x);
            tiff[at] = colour.r;
            tiff[at + 1] = colour.g;
            tiff[at + 2] = colour.b;
        }
    }
    return tiff;
}

// From a file on disk: with a second handle on it, the encoder reads the picture in two parts
// where two cores are there.
testing::Conversion convertInParts(const Bytes& tiff) {
    testing::TemporaryFolder folder;
    return testing::convertFromDisk(
        folder.put("source.tif", tiff), [](convert::SourceFile& source) {
            return convert::acceptTiff(source, convert::TiffReading::AsStored);
        });
}

void expectSameOutcome(const Bytes& tiff, const std::string& name) {
    const testing::Conversion whole = convertThrough(tiff, convert::TiffReading::WholePicture);
    for (const auto& [way, conversion] :
         {std::pair{"streamed", convertThrough(tiff, convert::TiffReading::AsStored)},
          std::pair{"in parts", convertInParts(tiff)}}) {
        EXPECT_EQ(conversion.result, whole.result) << name << ", " << way;
        EXPECT_TRUE(conversion.jpeg == whole.jpeg) << name << ", " << way;
    }
}

TEST(TiffReading, AStripCutShortGivesWhatTheWholePictureReadingGives) {
    const auto colour = [](int x, int y) {
        return Rgb{static_cast<std::uint8_t>(x * 8), static_cast<std::uint8_t>(y * 8), 200};
    };
    const Bytes tiff = tiffDirectoryFirst(16, 32, 8, colour);
    const std::size_t pixels = tiff.size() - 16 * 32 * 3;
    // Cut inside the third strip: its rows are damaged, the first two strips are whole.
    const Bytes cut(tiff.begin(), tiff.begin() + static_cast<long>(pixels + 16 * 3 * 20));
    const testing::Conversion whole = convertThrough(cut, convert::TiffReading::WholePicture);
    ASSERT_EQ(whole.result, Result::Converted);
    const testing::Conversion streamed = convertThrough(cut, convert::TiffReading::AsStored);
    EXPECT_EQ(streamed.result, Result::Converted);
    EXPECT_TRUE(streamed.jpeg == whole.jpeg);
    // The first strip below the cut into two parts is the damaged one: its repair takes the
    // strip above it, which only the reading in order has.
    const testing::Conversion inParts = convertInParts(cut);
    EXPECT_EQ(inParts.result, Result::Converted);
    EXPECT_TRUE(inParts.jpeg == whole.jpeg);
    // The rows before the cut are the picture's own.
    const auto picture = imaging::decodeCanvasPicture(streamed.jpeg);
    ASSERT_TRUE(picture.ready()) << picture.reason();
    const std::uint32_t pixel = picture->row(4)[4];
    EXPECT_NEAR(static_cast<int>(pixel >> 16 & 0xFF), 32, 6);
    EXPECT_NEAR(static_cast<int>(pixel >> 8 & 0xFF), 32, 6);
    // Whole files and other cuts agree too, one strip or many.
    expectSameOutcome(tiff, "whole");
    expectSameOutcome(tiffDirectoryFirst(16, 32, 32, colour), "one strip");
    for (std::size_t keep : {pixels - 1, pixels + 1, pixels + 16 * 3 * 8, tiff.size() - 1}) {
        expectSameOutcome({tiff.begin(), tiff.begin() + static_cast<long>(keep)},
                          "cut at " + std::to_string(keep));
    }
}

// The strip across the cut is decoded by both handles: a picture in a few large strips would be
// decoded, and held, about twice, so it is read in order.
TEST(TiffReading, OnlyPicturesInSmallStripsAreReadInParts) {
    const auto colour = [](int x, int y) {
        return Rgb{static_cast<std::uint8_t>(x * 8), static_cast<std::uint8_t>(y * 8), 200};
    };
    struct Case {
        int rowsPerStrip;
        bool inParts;
    };
    for (const Case c : {Case{8, true}, Case{16, false}, Case{32, false}}) {
        testing::TemporaryFolder folder;
        const Bytes tiff = tiffDirectoryFirst(16, 32, c.rowsPerStrip, colour);
        std::FILE* file = std::fopen(folder.put("source.tif", tiff).c_str(), "rb");
        ASSERT_NE(file, nullptr);
        convert::SourceFile source{file, tiff.size(), {}};
        convert::Accepted accepted = convert::acceptTiff(source, convert::TiffReading::AsStored);
        ASSERT_TRUE(accepted);
        EXPECT_EQ((*accepted)->rowsFrom(16) != nullptr, c.inParts) << c.rowsPerStrip;
        accepted = imaging::notThisFormat("");
        std::fclose(file);
    }
}

TEST(TiffReading, BothWaysAgreeOnEveryCorpusTiffWholeAndCutShort) {
    if (!testing::peerCorpusPresent()) {
        GTEST_SKIP() << "no peer corpus at " << testing::kPeerCorpus;
    }
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(testing::kPeerCorpus / "tiff")) {
        if (!entry.is_regular_file()) {
            continue;
        }
        const Bytes tiff = testing::contentOf(entry.path());
        const std::string name = fs::relative(entry.path(), testing::kPeerCorpus).string();
        expectSameOutcome(tiff, name);
        for (const std::size_t keep : {tiff.size() / 4, tiff.size() / 2, tiff.size() * 3 / 4,
                                       tiff.size() * 15 / 16, tiff.size() - 1}) {
            if (keep > 0) {
                expectSameOutcome({tiff.begin(), tiff.begin() + static_cast<long>(keep)},
                                  name + " cut at " + std::to_string(keep));
            }
        }
        ++files;
    }
    EXPECT_GE(files, 100);
}

} // namespace
} // namespace kelmora
