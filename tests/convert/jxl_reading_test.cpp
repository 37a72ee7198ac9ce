// SPDX-License-Identifier: MIT
// The JPEG XL reader, over files that libjxl's own encoder writes: lossless pictures give back
// their pixels exactly, turned as their orientation says, with their profile and the first frame
// of an animation; damaged and outsized files are refused with the reader's reason.
#include "convert/readers/reader_table.h"
#include "tests/support/colour_fixtures.h"
#include "tests/support/jxl_fixtures.h"

#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace kelmora {
namespace {

using convert::PixelForm;
using testing::Bytes;
using testing::JxlPicture;

// Neighbouring bytes differ and the pattern does not repeat every row: byte i is i * 7 + i / 13 +
// seed, wrapped to 8 bits, so byte 13 with seed 0 is 91 + 1 = 92. A different seed shifts every
// byte, which gives the animation test two frames that differ.
std::vector<std::uint8_t> pattern(int width, int height, int channels, int seed = 0) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * channels);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<std::uint8_t>(i * 7 + i / 13 + seed);
    }
    return pixels;
}

// Starts from a default-built request and sets only these three fields, so thumbnailBox keeps its
// default. Threads 0 is left for libjxl's own choice, as the request states it.
convert::ReadingRequest asking(bool metadata, bool alpha, int threads = 0) {
    convert::ReadingRequest request;
    request.metadata = metadata;
    request.alpha = alpha;
    request.threads = threads;
    return request;
}

// The row source and the rows it gave, joined top to bottom with no padding, so a whole picture
// can be compared against one expected vector.
struct Read {
    convert::Accepted accepted;
    std::vector<std::uint8_t> rows; // every row, as the reader gives them
};

// The reader's answer and, where it takes the file, its rows.
Read readJxl(const Bytes& file, convert::ReadingRequest request = {}) {
    // Reads the test's bytes in place in read-only mode; the const_cast only satisfies fmemopen's
    // signature. The stream is closed only after every row has been read, since the row source is
    // given this stream.
    std::FILE* in = fmemopen(const_cast<std::uint8_t*>(file.data()), file.size(), "rb");
    convert::SourceFile source{in, file.size(), request};
    Read read{convert::acceptJxl(source), {}};
    if (read.accepted) {
        convert::RowSource& rows = **read.accepted;
        // One row in the form the reader settled on, which may hold alpha or not depending on the
        // request, so its size comes from rows.form and not from the encoded channels.
        std::vector<std::uint8_t> row(static_cast<std::size_t>(rows.width) *
                                      convert::bytesPerPixel(rows.form));
        for (int y = 0; y < rows.height; ++y) {
            // EXPECT rather than ASSERT: a failed row is recorded but the loop goes on, and the
            // stream below is still closed.
            EXPECT_TRUE(rows.readRow(row));
            read.rows.insert(read.rows.end(), row.begin(), row.end());
        }
    }
    std::fclose(in);
    return read;
}

// channels is what the encoder was given (1 grey, 2 grey+alpha, 3 RGB, 4 RGBA); form is what the
// reader must report for that picture and request.
struct KindCase {
    std::string name;
    int channels;
    bool alphaAsked;
    PixelForm form;
};

class JxlKinds : public ::testing::TestWithParam<KindCase> {};

// Lossless: the rows are the encoder's pixels, alpha first where it is asked for and dropped
// where it is not.
TEST_P(JxlKinds, GiveTheLosslessPixelsBack) {
    const KindCase& c = GetParam();
    const int width = 37;
    const int height = 23;
    const std::vector<std::uint8_t> pixels = pattern(width, height, c.channels);
    const Read read = readJxl(testing::jxl({width, height, c.channels, {pixels}}),
                              asking(false, c.alphaAsked, 1));
    ASSERT_TRUE(read.accepted.ready()) << read.accepted.reason();
    const convert::RowSource& rows = **read.accepted;
    EXPECT_EQ(rows.width, width);
    EXPECT_EQ(rows.height, height);
    EXPECT_EQ(rows.form, c.form);
    std::vector<std::uint8_t> expected;
    // One or two channels are grey, three or four are colour; any channel beyond the colours is
    // alpha.
    const int colours = c.channels <= 2 ? 1 : 3;
    for (std::size_t at = 0; at < pixels.size(); at += c.channels) {
        // Alpha appears in the rows only when it is asked for and the picture has a channel past
        // its colours; otherwise the extra byte is skipped.
        const bool alpha = c.alphaAsked && colours < c.channels;
        // The two alpha forms differ in order: encoded r, g, b, a is expected as a, r, g, b, while
        // grey g, a stays g, a.
        if (alpha && colours == 3) {
            expected.push_back(pixels[at + 3]);
        }
        expected.insert(expected.end(), pixels.begin() + static_cast<std::ptrdiff_t>(at),
                        pixels.begin() + static_cast<std::ptrdiff_t>(at + colours));
        if (alpha && colours == 1) {
            expected.push_back(pixels[at + 1]);
        }
    }
    EXPECT_TRUE(read.rows == expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, JxlKinds,
    ::testing::Values(KindCase{"rgb", 3, false, PixelForm::Colour},
                      KindCase{"grey", 1, false, PixelForm::Gray},
                      KindCase{"rgba", 4, true, PixelForm::ColourAlpha},
                      KindCase{"rgba_alpha_not_asked", 4, false, PixelForm::Colour},
                      KindCase{"grey_alpha", 2, true, PixelForm::GrayAlpha},
                      KindCase{"grey_alpha_not_asked", 2, false, PixelForm::Gray}),
    [](const auto& info) { return info.param.name; });

// The pixel at (x, y) of the picture as shown, for each EXIF orientation of a stored w x h.
std::size_t storedIndex(int orientation, int x, int y, int w, int h) {
    int sx = x;
    int sy = y;
    // Maps a shown pixel back to its stored one. For orientation 6 with stored 5 x 3, shown (0, 0)
    // gives sx = 0, sy = 2, stored index 10, the bottom-left stored pixel. Orientations 5 to 8
    // swap the axes, and 1 or any other value is the identity.
    switch (orientation) {
    case 2:
        sx = w - 1 - x;
        break;
    case 3:
        sx = w - 1 - x;
        sy = h - 1 - y;
        break;
    case 4:
        sy = h - 1 - y;
        break;
    case 5:
        sx = y;
        sy = x;
        break;
    case 6:
        sx = y;
        sy = h - 1 - x;
        break;
    case 7:
        sx = w - 1 - y;
        sy = h - 1 - x;
        break;
    case 8:
        sx = w - 1 - y;
        sy = x;
        break;
    default:
        break;
    }
    // Row-major in the stored picture, whose rows are w wide.
    return static_cast<std::size_t>(sy) * w + sx;
}

TEST(JxlReading, TurnsAndMirrorsThePictureAsItsOrientationSays) {
    const int w = 5;
    const int h = 3;
    const std::vector<std::uint8_t> stored = pattern(w, h, 1);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const Read read = readJxl(testing::jxl({w, h, 1, {stored}, orientation}));
        ASSERT_TRUE(read.accepted.ready()) << read.accepted.reason();
        const convert::RowSource& rows = **read.accepted;
        // Orientations 5 to 8 swap the axes, so a stored 5 x 3 is shown 3 x 5.
        const bool turned = orientation >= 5;
        EXPECT_EQ(rows.width, turned ? h : w);
        EXPECT_EQ(rows.height, turned ? w : h);
        std::vector<std::uint8_t> expected;
        for (int y = 0; y < rows.height; ++y) {
            for (int x = 0; x < rows.width; ++x) {
                expected.push_back(stored[storedIndex(orientation, x, y, w, h)]);
            }
        }
        EXPECT_TRUE(read.rows == expected);
    }
}

TEST(JxlReading, KeepsTheProfileOnlyWhenAskedAndReadsTheFirstFrameOfAnAnimation) {
    const Bytes profile = testing::srgbProfile();
    const std::vector<std::uint8_t> first = pattern(16, 8, 3, 1);
    const std::vector<std::uint8_t> second = pattern(16, 8, 3, 99);
    // Two frames from different seeds, so rows equal to first prove that the reader stopped at
    // frame one rather than giving the last frame.
    JxlPicture animation{16, 8, 3, {first, second}};
    animation.iccProfile = profile;
    const Bytes file = testing::jxl(animation);

    const Read withMetadata = readJxl(file, asking(true, false));
    ASSERT_TRUE(withMetadata.accepted.ready()) << withMetadata.accepted.reason();
    EXPECT_TRUE((*withMetadata.accepted)->metadata.iccProfile == profile);
    EXPECT_TRUE(withMetadata.rows == first);

    // A default-built request; the test expects it to leave the profile out.
    const Read without = readJxl(file);
    ASSERT_TRUE(without.accepted.ready());
    EXPECT_TRUE((*without.accepted)->metadata.iccProfile.empty());
}

// The same pixels whatever the threads libjxl is given: a lossy picture, coded in several groups.
TEST(JxlReading, DecodesTheSamePixelsOnOneThreadAndOnSeveral) {
    JxlPicture lossy{600, 500, 3, {pattern(600, 500, 3)}};
    lossy.lossless = false;
    const Bytes file = testing::jxl(lossy);
    // One thread against four; the rows must match byte for byte.
    const Read one = readJxl(file, asking(false, false, 1));
    const Read four = readJxl(file, asking(false, false, 4));
    ASSERT_TRUE(one.accepted.ready()) << one.accepted.reason();
    ASSERT_TRUE(four.accepted.ready()) << four.accepted.reason();
    EXPECT_TRUE(one.rows == four.rows);
}

JxlPicture flatPhotoSized() {
    // 4000 x 3000 x 3 = 36,000,000 bytes, all 128.
    return {4000, 3000, 3, {std::vector<std::uint8_t>(4000 * 3000 * 3, 128)}};
}

// A flat picture is the fewest bytes a picture of its size takes; whole, it is read.
TEST(JxlReading, TakesAFlatPhotoSizedPictureForAPictureNotABomb) {
    const Read read = readJxl(testing::jxl(flatPhotoSized()));
    ASSERT_TRUE(read.accepted.ready()) << read.accepted.reason();
    EXPECT_EQ((*read.accepted)->width, 4000);
}

struct RefusalCase {
    std::string name;
    // Made only by the test that reads it: each test runs in a process of its own.
    std::function<Bytes()> file;
    // The expected verdict, and text that must appear somewhere in the reader's reason.
    imaging::Verdict verdict;
    std::string reason;
};

// Keeps the first keep bytes; keep must not exceed the file's size.
Bytes cutTo(const Bytes& file, std::size_t keep) {
    return Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(keep));
}

Bytes wholeRgb() {
    return testing::jxl({200, 150, 3, {pattern(200, 150, 3)}});
}

std::vector<RefusalCase> refusals() {
    return {
        {"not_jxl", [] { return Bytes{'G', 'I', 'F', '8', '9', 'a'}; },
         imaging::Verdict::NotThisFormat, "no JPEG XL signature"},
        {"signature_only",
         [] {
             // Just the two signature bytes and nothing more, so the reader knows the format but
             // runs out of input: the verdict is Failed, not NotThisFormat.
             return Bytes{0xFF, 0x0A};
         },
         imaging::Verdict::Failed, "JPEG XL cut short"},
        {"cut_in_half", [] { return cutTo(wholeRgb(), wholeRgb().size() / 2); },
         imaging::Verdict::Failed, "JPEG XL cut short"},
        {"scrambled",
         [] {
             Bytes scrambled = wholeRgb();
             // Every third byte from 20 onward becomes b * 31 + 7, wrapped. The bytes before 20,
             // and with them the signature, are left as written, so the verdict is damaged rather
             // than not JPEG XL.
             for (std::size_t i = 20; i < scrambled.size(); i += 3) {
                 scrambled[i] = static_cast<std::uint8_t>(scrambled[i] * 31 + 7);
             }
             return scrambled;
         },
         imaging::Verdict::Failed, "JPEG XL damaged"},
        {"over_the_caps",
         [] {
             // Only 70,000 pixels in all, yet the verdict is over the caps, so it is the 70000
             // width itself that the caps refuse.
             return testing::jxl({70000, 1, 1, {std::vector<std::uint8_t>(70000, 9)}});
         },
         imaging::Verdict::OverCaps, "JPEG XL larger than the picture caps"},
        // The header of a 4000 x 3000 picture, its data cut off: far beyond its few bytes.
        {"flat_picture_cut_to_its_header", [] { return cutTo(testing::jxl(flatPhotoSized()), 24); },
         imaging::Verdict::Failed, "JPEG XL claims a picture far larger than its bytes hold"},
    };
}

class JxlRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(JxlRefusals, AreTheReadersOwn) {
    // Each case's bytes are built here, inside its own test, not when the table is made.
    const Read read = readJxl(GetParam().file());
    EXPECT_EQ(read.accepted.verdict(), GetParam().verdict);
    // A substring match, so the reader may add detail around the expected reason.
    EXPECT_NE(std::string(read.accepted.reason()).find(GetParam().reason), std::string::npos)
        << read.accepted.reason();
}

INSTANTIATE_TEST_SUITE_P(Table, JxlRefusals, ::testing::ValuesIn(refusals()),
                         [](const auto& info) { return info.param.name; });

} // namespace
} // namespace kelmora
