// SPDX-License-Identifier: MIT
// The TIFF reader's two ways to the pixels, streamed as the strips are read and the whole picture
// read at once, over a small damaged fixture and over the peer corpus's TIFFs and truncated copies
// of them: the same result and the same JPEG bytes every time.
#include "convert/encoder/jpeg_writer.h"
#include "convert/readers/reader_messages.h"
#include "convert/readers/tiff_reader.h"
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
    const Bytes tiff = testing::tiffDirectoryFirst(16, 32, 8, colour);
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
    expectSameOutcome(testing::tiffDirectoryFirst(16, 32, 32, colour), "one strip");
    for (std::size_t keep : {pixels - 1, pixels + 1, pixels + 16 * 3 * 8, tiff.size() - 1}) {
        expectSameOutcome({tiff.begin(), tiff.begin() + static_cast<long>(keep)},
                          "cut at " + std::to_string(keep));
    }
}

// Read in two parts, the upper part's strips stop at the cut, and libtiff is given no bytes for
// the rest: a sound picture is neither damaged nor read again in order.
TEST(TiffReading, ASoundPictureReadInPartsIsNotDamaged) {
    const auto colour = [](int x, int y) {
        return Rgb{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 90};
    };
    const Bytes tiff = testing::tiffDirectoryFirst(500, 1600, 16, colour);
    testing::TemporaryFolder folder;
    std::FILE* file = std::fopen(folder.put("source.tif", tiff).c_str(), "rb");
    ASSERT_NE(file, nullptr);
    std::vector<std::string> heard;
    convert::ReaderMessages messages(
        [&heard](const char* warning) { heard.emplace_back(warning); });
    convert::SourceFile source{file, tiff.size(), {}, &messages};
    convert::Accepted accepted = convert::acceptTiff(source, convert::TiffReading::AsStored);
    ASSERT_TRUE(accepted);
    convert::EncoderSettings settings;
    settings.threads = 4; // both parts, each with its strip stream
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    EXPECT_EQ(convert::encodeJpeg(**accepted, out, settings), convert::EncodeResult::Written);
    EXPECT_EQ((*accepted)->inOrderAfterParts(), nullptr);
    accepted = imaging::notThisFormat(""); // its streams stop
    std::fclose(out);
    std::free(buffer);
    std::fclose(file);
    EXPECT_TRUE(heard.empty()) << heard.front();
    EXPECT_FALSE(messages.damaged());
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
        const Bytes tiff = testing::tiffDirectoryFirst(16, 32, c.rowsPerStrip, colour);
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
