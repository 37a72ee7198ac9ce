// SPDX-License-Identifier: MIT
#include "imaging/canvas_decoders.h"
#include "imaging/canvas_layout.h"
#include "tests/support/image_fixtures.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <new>
#include <string>
#include <unistd.h>

// The largest single request to operator new in this test binary, so that a test can tell a
// decoder that takes storage for what a header claims from one that first checks the data.
static std::atomic<std::size_t> g_largestAllocation{0};

// Replaces the global allocator so that every request made through this operator in the binary is
// measured before memory is handed out; the matching deletes below must release with free, because
// this operator allocates with malloc.
void* operator new(std::size_t size) {
    std::size_t seen = g_largestAllocation.load();
    // compare_exchange_weak reloads seen on failure, so the loop ends either once it has stored
    // size or once another thread has already stored something at least as large.
    while (size > seen && !g_largestAllocation.compare_exchange_weak(seen, size)) {
    }
    // A zero-byte request is widened to one byte because malloc(0) may return null, and operator
    // new must return a distinct non-null pointer; a failed malloc throws as the standard operator
    // does.
    if (void* storage = std::malloc(size == 0 ? 1 : size)) {
        return storage;
    }
    throw std::bad_alloc();
}
void operator delete(void* storage) noexcept {
    std::free(storage);
}
// The sized form is replaced too, so that sized deallocations also reach free rather than the
// library's default delete.
void operator delete(void* storage, std::size_t) noexcept {
    std::free(storage);
}

namespace kelmora::imaging {
namespace {

using testing::Bytes;
using testing::Rgb;

constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};

// One pixel to check in a decoded picture; when alpha is 0, the test checks only the alpha byte
// and skips the colour.
struct Probe {
    int x;
    int y;
    Rgb colour;
    int alpha = 255;
};

// One format case: make builds the file bytes when the test runs, width and height are expected
// both as the decoded size and as the natural size, and tolerance is the largest difference
// allowed on each colour channel.
struct DecodeCase {
    std::string name;
    std::function<Bytes()> make;
    int width;
    int height;
    std::vector<Probe> probes;
    int tolerance = 0; // JPEG is lossy
};

// Red in the top-left quarter, green top-right, blue bottom-left, white bottom-right.
Rgb quadrant(int x, int y, int w, int h) {
    // Integer halves decide the split: for 7 x 6, rows 0 to 2 are top and columns 0 to 2 are left,
    // so the middle column 3 belongs to the right half.
    if (y < h / 2) {
        return x < w / 2 ? kRed : kGreen;
    }
    return x < w / 2 ? kBlue : kWhite;
}

// The four corners always land in their own quadrants when both sides are at least 2, so these
// probes hold for odd sizes as well.
std::vector<Probe> quadrantProbes(int w, int h) {
    return {{0, 0, kRed}, {w - 1, 0, kGreen}, {0, h - 1, kBlue}, {w - 1, h - 1, kWhite}};
}

// Returns 0 to 3 in the same order as kQuadrantTable, so indexed formats draw the same picture
// that quadrant gives direct-colour formats.
int quadrantIndex(int x, int y, int w, int h) {
    return (y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0);
}

const std::vector<Rgb> kQuadrantTable = {kRed, kGreen, kBlue, kWhite};

std::vector<DecodeCase> decodeCases() {
    // q and qi fix a size and return a per-pixel painter, so each case can pass its own dimensions
    // to the fixture builders.
    auto q = [](int w, int h) { return [w, h](int x, int y) { return quadrant(x, y, w, h); }; };
    auto qi = [](int w, int h) {
        return [w, h](int x, int y) { return quadrantIndex(x, y, w, h); };
    };
    return {
        {"bmp24_bottom_up", [=] { return testing::bmp24(7, 6, q(7, 6)); }, 7, 6,
         quadrantProbes(7, 6)},
        {"bmp24_top_down", [=] { return testing::bmp24(7, 6, q(7, 6), true); }, 7, 6,
         quadrantProbes(7, 6)},
        {"bmp32_ignores_fourth_byte", [=] { return testing::bmp32(5, 4, q(5, 4)); }, 5, 4,
         quadrantProbes(5, 4)},
        {"bmp8", [=] { return testing::bmpIndexed(9, 4, 8, kQuadrantTable, qi(9, 4)); }, 9, 4,
         quadrantProbes(9, 4)},
        {"bmp4", [=] { return testing::bmpIndexed(9, 4, 4, kQuadrantTable, qi(9, 4)); }, 9, 4,
         quadrantProbes(9, 4)},
        {"bmp1",
         [] {
             // Two-entry table with odd columns white; 11 one-bit pixels need two bytes per row,
             // which leaves five unused bits. Probe (10, 2) has an even x, so it is black, and (9,
             // 1) is white.
             return testing::bmpIndexed(11, 3, 1, {kBlack, kWhite},
                                        [](int x, int) { return x % 2; });
         },
         11,
         3,
         {{0, 0, kBlack}, {1, 0, kWhite}, {10, 2, kBlack}, {9, 1, kWhite}}},
        {"jpeg_colour", [=] { return testing::jpeg(16, 16, 3, q(16, 16)); }, 16, 16,
         quadrantProbes(16, 16), 12},
        {"jpeg_grey",
         [] { return testing::jpeg(16, 8, 1, [](int x, int) { return x < 8 ? kBlack : kWhite; }); },
         16,
         8,
         {{0, 0, kBlack}, {15, 7, kWhite}},
         12},
        {"gif_transparent_index_shows_stored_colour",
         [] {
             // Index 0 fills columns 0 and 1 and index 1 fills columns 2 and 3; the trailing 1 is
             // passed to the builder, yet the case still expects (3, 3) to be opaque green.
             return testing::gif(4, 4, {kRed, kGreen}, {[](int x, int) { return x < 2 ? 0 : 1; }},
                                 1);
         },
         4,
         4,
         {{0, 0, kRed}, {3, 3, kGreen}}},
        {"gif_animated_shows_first_frame",
         [] {
             // The first frame is all index 0 (red) and the second all index 1 (blue); both probes
             // expect red, so only the first frame may reach the picture.
             return testing::gif(4, 4, {kRed, kBlue},
                                 {[](int, int) { return 0; }, [](int, int) { return 1; }});
         },
         4,
         4,
         {{0, 0, kRed}, {3, 3, kRed}}},
        {"ico_picks_first_32_wide_with_16_or_more_colours",
         [] {
             auto none = [](int, int) { return false; };
             // Entries are width, height, colour count, painter and mask. The 16-wide entry fails
             // on width and the 32-wide entry with count 0 fails on colours, so the green 32 x 32
             // entry must win over the later 48-wide one.
             return testing::iconFile({{16, 16, 16, [](int, int) { return kRed; }, none},
                                       {32, 32, 0, [](int, int) { return kRed; }, none},
                                       {32, 32, 16, [](int, int) { return kGreen; }, none},
                                       {48, 48, 16, [](int, int) { return kBlue; }, none}});
         },
         32,
         32,
         {{0, 0, kGreen}, {31, 31, kGreen}}},
        {"ico_without_32_entry_takes_last_with_mask",
         [] {
             // With no 32-wide entry, the case expects the last entry, the blue 24 x 24 one; its
             // mask is true in column 0, so (0, 0) is expected fully transparent.
             return testing::iconFile(
                 {{16, 16, 16, [](int, int) { return kRed; }, [](int, int) { return false; }},
                  {24, 24, 16, [](int, int) { return kBlue; }, [](int x, int) { return x == 0; }}});
         },
         24,
         24,
         {{0, 0, kBlack, 0}, {1, 0, kBlue}, {23, 23, kBlue}}},
        {"cur_as_icon",
         [] {
             // The trailing true asks the builder for a cursor file; it must decode exactly as an
             // icon would.
             return testing::iconFile(
                 {{8, 8, 16, [](int, int) { return kGreen; }, [](int, int) { return false; }}},
                 true);
         },
         8,
         8,
         {{0, 0, kGreen}}},
        {"pcx8_with_palette", [=] { return testing::pcx8(9, 6, kQuadrantTable, qi(9, 6)); }, 9, 6,
         quadrantProbes(9, 6)},
        {"pcx1",
         [] { return testing::pcx1(10, 3, [](int x, int) { return x >= 5; }); },
         10,
         3,
         {{0, 0, kBlack}, {4, 2, kBlack}, {5, 0, kWhite}, {9, 2, kWhite}}},
    };
}

class CanvasDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(CanvasDecode, DecodesSizeAndPixels) {
    const DecodeCase& c = GetParam();
    const Bytes bytes = c.make();
    const Outcome<Picture> picture = decodeCanvasPicture(bytes);
    ASSERT_TRUE(picture.ready()) << picture.reason();
    EXPECT_EQ(picture->width, c.width);
    EXPECT_EQ(picture->height, c.height);
    // No size request is passed, so the natural size must equal the decoded size.
    EXPECT_EQ(picture->naturalWidth, c.width);
    EXPECT_EQ(picture->naturalHeight, c.height);
    for (const Probe& p : c.probes) {
        // row(y) gives the y-th row of packed 0xAARRGGBB words, indexed by x.
        const std::uint32_t argb = picture->row(p.y)[p.x];
        const int a = static_cast<int>(argb >> 24);
        EXPECT_EQ(a, p.alpha) << "alpha at " << p.x << "," << p.y;
        if (p.alpha == 0) {
            continue;
        }
        const int channels[3] = {static_cast<int>(argb >> 16 & 0xFF),
                                 static_cast<int>(argb >> 8 & 0xFF), static_cast<int>(argb & 0xFF)};
        const int expected[3] = {p.colour.r, p.colour.g, p.colour.b};
        for (int i = 0; i < 3; ++i) {
            // Each channel may differ by up to the case's tolerance: 0 for lossless formats, 12
            // for the JPEG cases.
            EXPECT_LE(std::abs(channels[i] - expected[i]), c.tolerance)
                << "channel " << i << " at " << p.x << "," << p.y;
        }
    }
}

// gtest requires parameter names made only of letters, digits and underscores, and each must be
// unique in the suite.
INSTANTIATE_TEST_SUITE_P(Formats, CanvasDecode, ::testing::ValuesIn(decodeCases()),
                         [](const auto& info) { return info.param.name; });

// reason is compared with strcmp, so it must match the decoder's message word for word.
struct RefusedCase {
    std::string name;
    std::function<Bytes()> make;
    const char* reason; // the check that must fire
};

// Takes the bytes by value and returns the changed copy, so cases can nest these edits; at must
// lie inside the data, because operator[] does no checking.
Bytes withByte(Bytes bytes, std::size_t at, std::uint8_t value) {
    bytes[at] = value;
    return bytes;
}
// Cuts the data to keep bytes; a keep larger than the size would zero-extend it instead.
Bytes truncated(Bytes bytes, std::size_t keep) {
    bytes.resize(keep);
    return bytes;
}

std::vector<RefusedCase> refusedCases() {
    auto grey = [](int, int) { return Rgb{128, 128, 128}; };
    // The BMP edits use the standard header layout: width at byte 18, height at 22, bit count at
    // 28 and compression at 30. Setting the top bytes 21 and 25 to 0x7F makes both dimensions huge
    // over a 4 x 4 file.
    return {
        {"five_bytes",
         [] {
             // The data starts with the BMP signature, yet the reason expected is the length one,
             // so the six-byte minimum is checked before any format is recognised.
             return Bytes{'B', 'M', 0, 0, 0};
         },
         "fewer than six bytes"},
        {"png_signature", [] { return Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0}; },
         "not a canvas picture format"},
        {"tiff_signature", [] { return Bytes{'I', 'I', 42, 0, 8, 0, 0, 0}; },
         "not a canvas picture format"},
        {"text", [] { return Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}; },
         "not a canvas picture format"},
        {"bmp_rle8",
         [=] {
             // Byte 30 is the compression field, and 1 there marks run-length encoding for 8-bit
             // data.
             return withByte(testing::bmpIndexed(4, 4, 8, {kRed}, [](int, int) { return 0; }), 30,
                             1);
         },
         "DIB compressed"},
        {"bmp_16_bits", [=] { return withByte(testing::bmp24(4, 4, grey), 28, 16); },
         "DIB bit depth other than 1, 4, 8, 24 or 32"},
        {"bmp_truncated_pixels", [=] { return truncated(testing::bmp24(8, 8, grey), 100); },
         "BMP rows run past the end of the data"},
        {"bmp_huge_dimensions",
         [=] { return withByte(withByte(testing::bmp24(4, 4, grey), 21, 0x7F), 25, 0x7F); },
         "BMP rows run past the end of the data"},
        {"jpeg_cut_in_its_header", [=] { return truncated(testing::jpeg(64, 64, 3, grey), 300); },
         "JPEG data damaged or unsupported"},
        {"ico_without_images", [] { return Bytes{0, 0, 1, 0, 0, 0, 0, 0}; },
         "not a canvas picture format"},
        {"ico_entry_beyond_file",
         [] {
             // A 6-byte header and one 16-byte directory entry end at byte 22; cutting at 40
             // leaves the entry pointing at image bytes beyond the data.
             return truncated(testing::iconFile({{8, 8, 16, [](int, int) { return kRed; },
                                                  [](int, int) { return false; }}}),
                              40);
         },
         "icon entry lies past the end of the data"},
        {"ico_png_entry",
         [] {
             Bytes icon = testing::iconFile(
                 {{8, 8, 16, [](int, int) { return kRed; }, [](int, int) { return false; }}});
             const Bytes png = {0x89, 'P', 'N', 'G'};
             // Offset 22 is where the single entry's image starts, just past the header and the
             // directory, so the entry now begins with the PNG signature.
             std::copy(png.begin(), png.end(), icon.begin() + 22);
             return icon;
         },
         "icon entry holds a PNG"},
        {"gif_zero_width",
         [] {
             // Bytes 6 and 7 hold the GIF logical screen width, little-endian; both are zeroed.
             return withByte(
                 withByte(testing::gif(1, 1, {kRed}, {[](int, int) { return 0; }}), 6, 0), 7, 0);
         },
         "GIF has no readable first image"},
        {"gif_truncated",
         [] {
             return truncated(
                 testing::gif(40, 40, {kRed, kBlue}, {[](int x, int y) { return (x * y) % 2; }}),
                 60);
         },
         "GIF image data cut short or damaged"},
        {"pcx_truncated_data",
         [] {
             // The first 128 bytes of a PCX file are its header, so 72 bytes of run-length data
             // remain for a 64 x 64 picture.
             return truncated(testing::pcx1(64, 64, [](int x, int y) { return (x + y) % 2 == 0; }),
                              200);
         },
         "PCX data ends before the picture does"},
        {"pcx_128_bytes_only",
         [] { return truncated(testing::pcx1(8, 8, [](int, int) { return true; }), 128); },
         "PCX of 128 bytes or less"},
        {"pcx_three_planes",
         [] { return withByte(testing::pcx8(4, 4, {kRed}, [](int, int) { return 0; }), 65, 3); },
         "PCX with more than one plane"},
    };
}

class CanvasRefuses : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(CanvasRefuses, IsNotAPictureForTheExpectedReason) {
    const Outcome<Picture> picture = decodeCanvasPicture(GetParam().make());
    EXPECT_FALSE(picture.ready());
    // The failure must come from the named check, not merely from some check.
    EXPECT_STREQ(picture.reason(), GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(Bytes, CanvasRefuses, ::testing::ValuesIn(refusedCases()),
                         [](const auto& info) { return info.param.name; });

// Headers that claim a picture within the caps (16384 x 16384) over a few bytes of data.
std::vector<RefusedCase> hugeClaimCases() {
    // Overwrites each listed offset with its byte, turning a small valid file into a header that
    // claims a large picture.
    auto claim = [](Bytes bytes, std::initializer_list<std::pair<std::size_t, std::uint8_t>> at) {
        for (const auto& [offset, value] : at) {
            bytes[offset] = value;
        }
        return bytes;
    };
    auto black = [](int, int) { return Rgb{0, 0, 0}; };
    return {
        {"bmp_8_bits",
         [=] {
             // Width bytes 18 to 21 and height bytes 22 to 25 become 0x4000, that is 16384 each;
             // bytes 20, 21, 24 and 25 are already 0 from the 4 x 4 source.
             return claim(testing::bmpIndexed(4, 4, 8, {kRed}, [](int, int) { return 0; }),
                          {{18, 0}, {19, 0x40}, {22, 0}, {23, 0x40}});
         },
         "BMP rows run past the end of the data"},
        {"bmp_24_bits",
         [=] {
             return claim(testing::bmp24(4, 4, black), {{18, 0}, {19, 0x40}, {22, 0}, {23, 0x40}});
         },
         "BMP rows run past the end of the data"},
        {"ico_entry",
         [=] {
             // The entry's bitmap header starts at 22; width becomes 16384 and height 0x8000, that
             // is 32768, which is twice 16384 since an icon bitmap's height counts the AND mask
             // rows as well.
             return claim(testing::iconFile({{4, 4, 16, black, [](int, int) { return false; }}}),
                          {{22 + 4, 0}, {22 + 5, 0x40}, {22 + 8, 0}, {22 + 9, 0x80}});
         },
         "icon entry rows run past the end of the data"},
        {"pcx_8_bits",
         [=] {
             // The 0x3FFF bytes give 16383 as the maximum x and y, which makes 16384 pixels when
             // the minimum is 0; bytes 66 and 67 set 16384 bytes per line.
             return claim(testing::pcx8(4, 4, {kRed}, [](int, int) { return 0; }),
                          {{8, 0xFF}, {9, 0x3F}, {10, 0xFF}, {11, 0x3F}, {66, 0}, {67, 0x40}});
         },
         "PCX data too short for its rows"},
    };
}

class CanvasHugeClaim : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(CanvasHugeClaim, IsRefusedBeforeStorageIsTakenForIt) {
    const Bytes bytes = GetParam().make();
    // The counter is reset after the bytes are built, so the fixture's own allocations are not
    // counted.
    g_largestAllocation = 0;
    const Outcome<Picture> picture = decodeCanvasPicture(bytes);
    EXPECT_EQ(picture.verdict(), Verdict::Failed);
    EXPECT_STREQ(picture.reason(), GetParam().reason);
    // A 16384 x 16384 ARGB canvas would need 1,073,741,824 bytes; staying under 1 MiB shows the
    // claim was refused before storage was taken for it.
    EXPECT_LT(g_largestAllocation.load(), std::size_t{1} << 20);
}

INSTANTIATE_TEST_SUITE_P(Bytes, CanvasHugeClaim, ::testing::ValuesIn(hugeClaimCases()),
                         [](const auto& info) { return info.param.name; });

// Icon entries are DIBs like bitmaps and follow the bitmap's rules, an index past the colour
// table included (opaque black); the AND mask then makes (1, 1) transparent.
struct IconDepthCase {
    std::string name;
    // oddOne is the exact 0xAARRGGBB word expected at (1, 0).
    std::function<Bytes()> bitmap; // 2 x 2: (0, 0) red, (1, 0) the odd one, (0, 1) red
    std::uint32_t oddOne;
};

std::vector<IconDepthCase> iconDepthCases() {
    // index(past) puts the given index at (1, 0) and 0 everywhere else; each case's past lies
    // beyond its colour table (1 over one entry, 9 and 200 over two).
    auto index = [](int past) {
        return [past](int x, int y) { return x == 1 && y == 0 ? past : 0; };
    };
    // Green only at (1, 0); with direct colour, the odd pixel keeps its own colour.
    auto pixel = [](int x, int y) { return x == 1 && y == 0 ? kGreen : kRed; };
    return {
        {"bits_1", [=] { return testing::bmpIndexed(2, 2, 1, {kRed}, index(1)); }, 0xFF000000u},
        {"bits_4",
         [=] {
             return testing::bmpIndexed(2, 2, 4, {kRed, kBlue}, index(9));
         },
         0xFF000000u},
        {"bits_8",
         [=] {
             return testing::bmpIndexed(2, 2, 8, {kRed, kBlue}, index(200));
         },
         0xFF000000u},
        {"bits_24", [=] { return testing::bmp24(2, 2, pixel); }, 0xFF00FF00u},
        {"bits_32_without_alpha",
         [=] {
             Bytes bitmap = testing::bmp32(2, 2, pixel);
             // 54 is the 14-byte file header plus the 40-byte info header; adding 3 reaches the
             // fourth byte of each 4-byte pixel.
             for (std::size_t i = 54 + 3; i < bitmap.size(); i += 4) {
                 bitmap[i] = 0; // no alpha anywhere: the mask decides
             }
             return bitmap;
         },
         0xFF00FF00u},
    };
}

class IconDepth : public ::testing::TestWithParam<IconDepthCase> {};

TEST_P(IconDepth, DecodesLikeABitmapThroughItsMask) {
    // Wraps the bitmap as a 2 x 2 icon entry whose mask is true only at (1, 1).
    const Bytes icon = testing::iconFromBitmap(GetParam().bitmap(), 2, 2,
                                               [](int x, int y) { return x == 1 && y == 1; });
    const Outcome<Picture> picture = decodeCanvasPicture(icon);
    ASSERT_TRUE(picture.ready()) << picture.reason();
    EXPECT_EQ(picture->row(0)[0], 0xFFFF0000u);
    EXPECT_EQ(picture->row(0)[1], GetParam().oddOne);
    EXPECT_EQ(picture->row(1)[0], 0xFFFF0000u);
    // 0 means fully transparent, with zero colour channels as well.
    EXPECT_EQ(picture->row(1)[1], 0u);
}

INSTANTIATE_TEST_SUITE_P(Depths, IconDepth, ::testing::ValuesIn(iconDepthCases()),
                         [](const auto& info) { return info.param.name; });

TEST(CanvasDecodeRequest, OnlyTheTopLeftThatIsPaintedIsDecoded) {
    // Each pixel encodes its own position, so any decoded pixel shows where it was read from.
    const Bytes bmp = testing::bmp24(300, 200, [](int x, int y) {
        return Rgb{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7};
    });
    const Bytes jpg = testing::jpeg(300, 200, 3, [](int x, int) { return x < 100 ? kRed : kBlue; });
    // The same request is applied to both formats: the decoded size is capped at the request,
    // while the natural size stays the file's own.
    for (const Bytes* bytes : {&bmp, &jpg}) {
        const auto picture = decodeCanvasPicture(*bytes, {.maxWidth = 129, .maxHeight = 20});
        ASSERT_TRUE(picture.ready()) << picture.reason();
        EXPECT_EQ(picture->width, 129);
        EXPECT_EQ(picture->height, 20);
        EXPECT_EQ(picture->naturalWidth, 300);
        EXPECT_EQ(picture->naturalHeight, 200);
    }
    // At (128, 19), red is 128 (0x80), green is 19 (0x13) and blue is 7, giving 0xFF801307, so the
    // crop keeps the top-left and does not rescale.
    EXPECT_EQ(decodeCanvasPicture(bmp, {.maxWidth = 129, .maxHeight = 20})->row(19)[128],
              0xFF801307u);
}

TEST(CanvasDecodeRequest, JpegToBeShrunkIsDecodedAtTheSmallestCoveringScale) {
    const Bytes jpg = testing::jpeg(800, 600, 3, [](int, int) { return kGreen; });
    // 800 x 600 fitted to 140 x 224 is limited by width (140 / 800), giving a height of 105; the
    // 1/8 scale (100 x 75) falls short of that.
    const auto picture = decodeCanvasPicture(jpg, {.fitWidth = 140, .fitHeight = 224});
    ASSERT_TRUE(picture.ready()) << picture.reason();
    // Drawn at 140 x 105; 2/8 (200 x 150) is the smallest scale that still covers it.
    EXPECT_EQ(picture->width, 200);
    EXPECT_EQ(picture->height, 150);
    EXPECT_EQ(picture->naturalWidth, 800);
}

TEST(CanvasDecodeRequest, GifToBeShrunkIsHeldAtEveryStepThPixel) {
    // A 16 x 16 red frame on a blue logical screen that claims 16000 x 8000.
    Bytes gif = testing::gif(16, 16, {kRed, kBlue}, {[](int, int) { return 0; }});
    // Bytes 6 to 9 are the logical screen width and height, little-endian, and byte 11 is the
    // background colour index.
    gif[6] = 16000 & 0xFF;
    gif[7] = 16000 >> 8;
    gif[8] = 8000 & 0xFF;
    gif[9] = 8000 >> 8;
    gif[11] = 1; // background: blue
    g_largestAllocation = 0;
    const auto picture = decodeCanvasPicture(gif, {.fitWidth = 140, .fitHeight = 224});
    ASSERT_TRUE(picture.ready()) << picture.reason();
    // A full 16000 x 8000 ARGB canvas would need 512,000,000 bytes.
    EXPECT_LT(g_largestAllocation.load(), std::size_t{1} << 20);
    // Drawn at 140 x 70: every 114th pixel still covers it.
    EXPECT_EQ(picture->naturalWidth, 16000);
    EXPECT_EQ(picture->naturalHeight, 8000);
    // With a step of 114, the columns are 0, 114, …, 15960 (141 of them) and the rows are 0 to
    // 7980 (71 of them).
    EXPECT_EQ(picture->width, 141);
    EXPECT_EQ(picture->height, 71);
    EXPECT_EQ(picture->row(0)[0], 0xFFFF0000u);
    // Column 1 samples x = 114, outside the 16-wide red frame, so it shows the blue background.
    EXPECT_EQ(picture->row(0)[1], 0xFF0000FFu);
    EXPECT_EQ(picture->row(70)[140], 0xFF0000FFu);
}

// The peer's reading of a JPEG as 0xAARRGGBB rows, through djpeg's binary PPM output.
std::vector<std::uint32_t> djpegPixels(const Bytes& jpeg, int& width, int& height) {
    // The process id keeps the temporary names of concurrent test runs apart.
    const std::string base = ::testing::TempDir() + "kelmora-djpeg-" + std::to_string(::getpid());
    std::FILE* in = std::fopen((base + ".jpg").c_str(), "wb");
    std::fwrite(jpeg.data(), 1, jpeg.size(), in);
    std::fclose(in);
    // djpeg ends with status 2 after a warning such as "premature end": its output counts.
    const std::string command =
        "djpeg -pnm -outfile '" + base + ".ppm' '" + base + ".jpg' 2>/dev/null";
    [[maybe_unused]] const int status = std::system(command.c_str());
    std::FILE* ppm = std::fopen((base + ".ppm").c_str(), "rb");
    // If djpeg wrote nothing, the result is empty and width and height keep the caller's values,
    // so the caller's checks fail.
    if (ppm == nullptr) {
        return {};
    }
    int maximum = 0;
    std::vector<std::uint32_t> pixels;
    // Accepts only binary PPM with a maximum of 255; the fgetc consumes the single whitespace byte
    // that separates the header from the pixel bytes.
    if (std::fscanf(ppm, "P6 %d %d %d", &width, &height, &maximum) == 3 && maximum == 255 &&
        std::fgetc(ppm) != EOF) {
        Bytes rgb(static_cast<std::size_t>(width) * height * 3);
        if (std::fread(rgb.data(), 1, rgb.size(), ppm) == rgb.size()) {
            for (std::size_t i = 0; i < rgb.size(); i += 3) {
                // Packs each RGB triple as an opaque 0xAARRGGBB word, the same layout as picture
                // rows.
                pixels.push_back(0xFF000000u | rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
            }
        }
    }
    std::fclose(ppm);
    std::remove((base + ".jpg").c_str());
    std::remove((base + ".ppm").c_str());
    return pixels;
}

// Data that ends early is a warning to libjpeg, which pads the rest: the canvas shows what it
// decodes, whether the rows painted lie before the cut or after it.
TEST(CanvasJpegThatEndsEarly, ShowsWhatLibjpegDecodesWhicheverRowsArePainted) {
    // The channel values wrap modulo 256 through the uint8 casts, which gives busy content that
    // varies across every row.
    Bytes jpg = testing::jpeg(48, 64, 3, [](int x, int y) {
        return Rgb{static_cast<std::uint8_t>(x * 5), static_cast<std::uint8_t>(y * 4),
                   static_cast<std::uint8_t>(x * y * 7)};
    });
    // Keeps the first three fifths of the data, so the file ends partway through its scan data.
    jpg.resize(jpg.size() * 3 / 5);
    int width = 0;
    int height = 0;
    const std::vector<std::uint32_t> peer = djpegPixels(jpg, width, height);
    ASSERT_EQ(width, 48);
    ASSERT_EQ(height, 64);
    for (const int rowsPainted : {8, 40, 64}) {
        SCOPED_TRACE(rowsPainted);
        const auto picture = decodeCanvasPicture(jpg, {.maxWidth = 48, .maxHeight = rowsPainted});
        ASSERT_TRUE(picture.ready()) << picture.reason();
        ASSERT_EQ(picture->height, rowsPainted);
        // The width matches the full 48 columns, so the picture's rows equal the first rowsPainted
        // rows of djpeg's output.
        EXPECT_TRUE(std::equal(picture->pixels.begin(), picture->pixels.end(), peer.begin()));
    }
}

struct FitCase {
    // w and h are the picture's size, and areaW and areaH the area it is placed in.
    int w, h, areaW, areaH;
    Placement expected;
};

class ShrinkToFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(ShrinkToFit, PlacesAsTheCanvasDoes) {
    const FitCase& c = GetParam();
    const Placement p = shrinkToFit(c.w, c.h, c.areaW, c.areaH);
    EXPECT_EQ(p.x, c.expected.x);
    EXPECT_EQ(p.y, c.expected.y);
    EXPECT_EQ(p.width, c.expected.width);
    EXPECT_EQ(p.height, c.expected.height);
}

// For 140 x 226 scaled by 224/226, the width is 138 and is centred at (140 − 138)/2 = 1; 50 x 40
// is centred at 45 and 92 unscaled; 280 x 100 halves to 140 x 50 and sits at y = (224 − 50)/2 =
// 87.
INSTANTIATE_TEST_SUITE_P(
    Table, ShrinkToFit,
    ::testing::Values(FitCase{140, 226, 140, 224, {1, 0, 138, 224}},   // design picture A
                      FitCase{50, 40, 140, 224, {45, 92, 50, 40}},     // never enlarged
                      FitCase{280, 100, 140, 224, {0, 87, 140, 50}},   // wider than the area
                      FitCase{140, 224, 140, 224, {0, 0, 140, 224}})); // exact fit

} // namespace
} // namespace kelmora::imaging
