// SPDX-License-Identifier: MIT
// The command line's readers of the bitmaps of 1, 4 and 16 bits and RLE, and of icons and
// cursors. Bitmaps are held to ImageMagick's decode, pixel for pixel, as the reader gives its rows
// before any encoding; icons to the entry they should pick, through the canvases' icon decoder,
// and their transparency to the background it is laid over. Damaged files are refused with the
// reader's own reason.
#include "convert/flatten.h"
#include "convert/readers/reader_table.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/magick_samples.h"
#include "tests/support/temporary_folder.h"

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
using testing::Rgb;

// The rows a reader gives for the bytes, as 8-bit RGB (alpha dropped, a palette looked up), or
// the reader's refusal.
struct Read {
    imaging::Verdict verdict = imaging::Verdict::Failed;
    std::string reason;
    int width = 0;
    int height = 0;
    convert::PixelForm form = convert::PixelForm::Colour;
    QByteArray rgb;
    // Each pixel's alpha, where the rows have it.
    std::vector<int> alpha;
};

using Change =
    std::function<std::unique_ptr<convert::RowSource>(std::unique_ptr<convert::RowSource>)>;

Read readWith(convert::Accept accept, const Bytes& bytes, bool alpha = false,
              const Change& change = {}) {
    Read read;
    std::FILE* file = fmemopen(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), "rb");
    if (file == nullptr) {
        read.reason = "fmemopen";
        return read;
    }
    convert::SourceFile source{
        file, bytes.size(), {.metadata = false, .alpha = alpha, .thumbnailBox = {}, .threads = 0}};
    convert::Accepted accepted = accept(source);
    read.verdict = accepted.verdict();
    read.reason = accepted.reason();
    if (accepted) {
        std::unique_ptr<convert::RowSource> rows = std::move(*accepted);
        if (change) {
            rows = change(std::move(rows));
        }
        read.width = rows->width;
        read.height = rows->height;
        read.form = rows->form;
        const int step = convert::bytesPerPixel(rows->form);
        std::vector<std::uint8_t> row(static_cast<std::size_t>(rows->width) * step);
        for (int y = 0; y < rows->height; ++y) {
            if (!rows->readRow(row)) {
                read.reason = "row " + std::to_string(y) + " failed";
                break;
            }
            for (int x = 0; x < rows->width; ++x) {
                const std::uint8_t* pixel = &row[static_cast<std::size_t>(x) * step];
                switch (rows->form) {
                case convert::PixelForm::Indexed: {
                    const convert::PaletteEntry& entry = rows->palette[pixel[0]];
                    read.rgb.append(static_cast<char>(entry.red));
                    read.rgb.append(static_cast<char>(entry.green));
                    read.rgb.append(static_cast<char>(entry.blue));
                    break;
                }
                case convert::PixelForm::ColourAlpha:
                    read.alpha.push_back(pixel[0]);
                    read.rgb.append(reinterpret_cast<const char*>(pixel + 1), 3);
                    break;
                default:
                    read.rgb.append(reinterpret_cast<const char*>(pixel), 3);
                }
            }
        }
    }
    std::fclose(file);
    return read;
}

Rgb gradient(int x, int y) {
    return {static_cast<std::uint8_t>(11 * x + y), static_cast<std::uint8_t>(7 * y),
            static_cast<std::uint8_t>(x * y + 40)};
}

std::vector<Rgb> colours(int count) {
    std::vector<Rgb> table;
    for (int i = 0; i < count; ++i) {
        table.push_back({static_cast<std::uint8_t>(i * 37 + 5), static_cast<std::uint8_t>(255 - i),
                         static_cast<std::uint8_t>(i * i + 9)});
    }
    return table;
}

// Index patterns with long runs and short ones, so that an encoder writes both kinds of code.
int bands(int x, int y) {
    return x < 9 ? 1 : (x * 3 + y) % 5 == 0 ? 2 : (x + y) % 7;
}
int twoBands(int x, int y) {
    return bands(x, y) % 2;
}

std::uint16_t sixteen(int x, int y) {
    return static_cast<std::uint16_t>(x * 1031 + y * 4099 + 17);
}

// Hand-written codes for what an encoder rarely writes. A 7 x 4 picture, bottom row first.
Bytes rle8Delta() {
    return {3, 1,             // three of index 1
            0, 2, 2, 1,       // two right, one up: row 1, x 5
            0, 3, 4, 5, 6, 0, // an absolute run of three, padded
            0, 0,             // end of line: row 2
            0, 4, 2, 3, 4, 5, // an absolute run of four, no pad
            0, 1};            // end of the bitmap; row 3 is never reached
}
Bytes rle4OddRuns() {
    return {5, 0x12,                      // 1 2 1 2 1
            0, 0,                         // end of line
            0, 3,    0x34, 0x50,          // three: two bytes, no pad
            0, 5,    0x12, 0x34, 0x50, 0, // five: three bytes and a pad
            0, 0,                         // end of line
            1, 0x60,                      // one of index 6
            0, 2,    3,    0,             // three right
            2, 0x77, 0,    1};
}
// A run longer than the row goes on into the next one, and a delta after it counts from there.
Bytes rleRunIntoTheNextRow() {
    return {10, 3, 0, 2, 1, 1, 2, 4, 0, 1};
}
// Every row ended by its end of line, the last with no end of the bitmap after it.
Bytes rleEndsWithTheTopRow() {
    return {7, 1, 0, 0, 7, 2, 0, 0, 7, 3, 0, 0, 2, 4, 0, 0};
}

struct BmpKind {
    const char* name;
    std::function<Bytes()> bytes;
};

const BmpKind kBmpKinds[] = {
    {"OneBit", [] { return testing::bmpIndexed(37, 21, 1, colours(2), twoBands); }},
    {"OneBitTopDown", [] { return testing::bmpIndexed(33, 9, 1, colours(2), twoBands, true); }},
    {"OneBitOfOneColourUsed",
     [] { return testing::bmpIndexed(9, 3, 1, colours(1), [](int, int) { return 0; }); }},
    {"FourBits", [] { return testing::bmpIndexed(37, 21, 4, colours(16), bands); }},
    {"FourBitsTopDown", [] { return testing::bmpIndexed(31, 7, 4, colours(16), bands, true); }},
    {"FourBitsOfSixColours", [] { return testing::bmpIndexed(13, 5, 4, colours(7), bands); }},
    {"Sixteen555", [] { return testing::bmp16(64, 17, sixteen); }},
    {"Sixteen555TopDown", [] { return testing::bmp16(33, 9, sixteen, {}, true); }},
    {"Sixteen565",
     [] {
         return testing::bmp16(64, 17, sixteen, {0xF800, 0x07E0, 0x001F});
     }},
    {"Sixteen565TopDown",
     [] {
         return testing::bmp16(21, 5, sixteen, {0xF800, 0x07E0, 0x001F}, true);
     }},
    {"Sixteen444",
     [] {
         return testing::bmp16(64, 9, sixteen, {0x0F00, 0x00F0, 0x000F});
     }},
    {"Sixteen664",
     [] {
         return testing::bmp16(64, 9, sixteen, {0xFC00, 0x03F0, 0x000F});
     }},
    {"SixteenOf8And3And1Bits",
     [] {
         return testing::bmp16(64, 9, sixteen, {0x00FF, 0x0700, 0x8000});
     }},
    {"SixteenWithoutBlue",
     [] {
         return testing::bmp16(19, 5, sixteen, {0x7C00, 0x03E0, 0});
     }},
    {"Rle8Encoded",
     [] { return testing::bmpRle(41, 23, 8, colours(7), testing::rleCodes(41, 23, 8, bands)); }},
    {"Rle4Encoded",
     [] { return testing::bmpRle(41, 23, 4, colours(7), testing::rleCodes(41, 23, 4, bands)); }},
    {"Rle8LongRuns",
     [] {
         return testing::bmpRle(300, 3, 8, colours(7), testing::rleCodes(300, 3, 8, [](int x, int) {
                                    return x < 270 ? 4 : 5;
                                }));
     }},
    {"Rle8DeltaAndPixelsNotSet", [] { return testing::bmpRle(7, 4, 8, colours(7), rle8Delta()); }},
    {"Rle4OddRunsAndPads", [] { return testing::bmpRle(7, 4, 4, colours(8), rle4OddRuns()); }},
    {"Rle8RunIntoTheNextRow",
     [] { return testing::bmpRle(7, 4, 8, colours(7), rleRunIntoTheNextRow()); }},
    {"Rle4EndsWithTheTopRow",
     [] { return testing::bmpRle(7, 4, 4, colours(7), rleEndsWithTheTopRow()); }},
    {"Rle8TopDown",
     [] {
         return testing::bmpRle(41, 23, 8, colours(7), testing::rleCodes(41, 23, 8, bands, true),
                                true);
     }},
    {"Rle4TopDown",
     [] {
         return testing::bmpRle(41, 23, 4, colours(7), testing::rleCodes(41, 23, 4, bands, true),
                                true);
     }},
    // The kind the reader read before (held to cjpeg's bytes elsewhere): ImageMagick's pixels.
    {"EightBits", [] { return testing::bmpIndexed(13, 5, 8, colours(200), bands); }},
};

class BitmapKinds : public ::testing::TestWithParam<BmpKind> {};

TEST_P(BitmapKinds, GiveImageMagicksPixels) {
    if (!testing::installed("convert")) {
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    }
    const Bytes bytes = GetParam().bytes();
    const Read ours = readWith(&convert::acceptBmpOfOtherDepths, bytes);
    ASSERT_EQ(ours.verdict, imaging::Verdict::Ready) << ours.reason;
    ASSERT_EQ(ours.reason, "");
    testing::TemporaryFolder folder;
    const QByteArray theirs = testing::samplesOf(folder.put("picture.bmp", bytes));
    ASSERT_EQ(ours.rgb.size(), static_cast<qsizetype>(ours.width) * ours.height * 3);
    ASSERT_EQ(theirs.size(), ours.rgb.size());
    for (qsizetype i = 0; i < ours.rgb.size(); ++i) {
        ASSERT_EQ(ours.rgb[i], theirs[i])
            << "pixel " << i / 3 % ours.width << ", " << i / 3 / ours.width << " channel " << i % 3;
    }
}

INSTANTIATE_TEST_SUITE_P(Bmp, BitmapKinds, ::testing::ValuesIn(kBmpKinds),
                         [](const auto& info) { return std::string(info.param.name); });

// The conformance suite's bitmaps of the kinds above, where the corpus is present: every one the
// reader takes and ImageMagick reads, it reads as ImageMagick does. (The 8- and 32-bit kinds
// follow cjpeg, whose reading of a few odd headers and of a fourth byte differs.)
TEST(BitmapSuite, GivesImageMagicksPixelsForEveryBitmapItReads) {
    const fs::path suite = fs::path(KELMORA_PEER_CORPUS) / "bmp/bmpsuite-2.8_generated";
    if (!fs::is_directory(suite) || !testing::installed("convert")) {
        GTEST_SKIP() << "no conformance suite or no ImageMagick";
    }
    int compared = 0;
    for (const char* folder : {"g", "q", "b"}) {
        for (const auto& entry : fs::directory_iterator(suite / folder)) {
            const Bytes bytes = testing::contentOf(entry.path());
            const Read ours = readWith(&convert::acceptBmpOfOtherDepths, bytes);
            // A header of 40 bytes or more: its depth and compression.
            const bool newKind = bytes.size() > 34 && bytes[14] >= 40 &&
                                 (bytes[28] == 1 || bytes[28] == 4 || bytes[28] == 16 ||
                                  bytes[30] == 1 || bytes[30] == 2);
            if (ours.verdict != imaging::Verdict::Ready || !newKind) {
                continue;
            }
            const QByteArray theirs = testing::samplesOf(entry.path());
            if (theirs.size() != ours.rgb.size()) {
                continue; // refused by ImageMagick
            }
            ++compared;
            EXPECT_TRUE(ours.rgb == theirs) << entry.path();
        }
    }
    // 28 of the suite's files when this was written.
    EXPECT_GE(compared, 20);
}

// The reader reads the picture but leaves the 24-bit kind, with or without masks, to the save's
// reader, and the save's reader reads none of the new kinds: its conversion never changes.
TEST(BitmapKinds, AreLeftToTheReaderOfTheirCaller) {
    const Bytes rle = testing::bmpRle(41, 23, 8, colours(7), testing::rleCodes(41, 23, 8, bands));
    EXPECT_EQ(readWith(&convert::acceptBmp, rle).verdict, imaging::Verdict::NotThisFormat);
    EXPECT_EQ(readWith(&convert::acceptBmp, testing::bmp16(9, 5, sixteen)).verdict,
              imaging::Verdict::NotThisFormat);
    EXPECT_EQ(
        readWith(&convert::acceptBmp, testing::bmpIndexed(9, 5, 4, colours(16), bands)).verdict,
        imaging::Verdict::NotThisFormat);
    EXPECT_EQ(readWith(&convert::acceptBmpOfOtherDepths, testing::bmp24(9, 5, gradient)).verdict,
              imaging::Verdict::NotThisFormat);
}

// Icons: each entry filled with a colour of its own, so that the rows tell which one was read.
Rgb colourOfEntry(int entry) {
    return {static_cast<std::uint8_t>(40 * entry + 20), static_cast<std::uint8_t>(200 - 30 * entry),
            static_cast<std::uint8_t>(90 + 11 * entry)};
}

struct Entry {
    int size;  // width and height
    int depth; // 1, 4, 8, 24 or 32 bits; 0 for a PNG
};

Bytes entryBytes(const Entry& entry, int number) {
    const Rgb colour = colourOfEntry(number);
    const auto fill = [colour](int, int) { return colour; };
    if (entry.depth == 0) {
        return testing::pngRgb(entry.size, entry.size, fill);
    }
    Bytes bitmap;
    if (entry.depth == 24) {
        bitmap = testing::bmp24(entry.size, entry.size, fill);
    } else if (entry.depth == 32) {
        bitmap = testing::bmp32(entry.size, entry.size, fill);
    } else {
        bitmap = testing::bmpIndexed(entry.size, entry.size, entry.depth, {{0, 0, 0}, colour},
                                     [](int, int) { return 1; });
    }
    return testing::iconEntryBitmap(bitmap, entry.size, entry.size, [](int, int) { return false; });
}

Bytes iconOf(const std::vector<Entry>& entries, bool cursor = false) {
    std::vector<testing::IconEntryBytes> stored;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        stored.push_back(
            {entries[i].size, entries[i].size, entryBytes(entries[i], static_cast<int>(i))});
    }
    return testing::iconOfEntries(stored, cursor);
}

struct PickCase {
    const char* name;
    std::vector<Entry> entries;
    bool cursor;
    int picked;
};

const PickCase kPickCases[] = {
    {"LargestOfThree", {{16, 24}, {48, 24}, {32, 24}}, false, 1},
    {"LargestFirst", {{48, 8}, {16, 32}}, false, 0},
    {"DeepestOfOneSize", {{32, 4}, {32, 32}, {32, 8}, {32, 1}}, false, 1},
    {"LargerBeforeDeeper", {{24, 32}, {40, 4}}, false, 1},
    {"TheFirstOfTwoAlike", {{32, 8}, {32, 8}}, false, 0},
    // The directory's byte says 0 for 256: the entry's own header gives its size.
    {"TwoHundredAndFiftySix", {{64, 32}, {256, 8}}, false, 1},
    {"PngEntriesPassedOver", {{64, 0}, {32, 24}, {128, 0}}, false, 1},
    {"CursorLargest", {{16, 24}, {32, 24}}, true, 1},
    {"CursorOfOneEntry", {{24, 1}}, true, 0},
};

class IconEntries : public ::testing::TestWithParam<PickCase> {};

TEST_P(IconEntries, TheLargestAndDeepestIsRead) {
    const PickCase& c = GetParam();
    const Read read = readWith(&convert::acceptIcon, iconOf(c.entries, c.cursor));
    ASSERT_EQ(read.verdict, imaging::Verdict::Ready) << read.reason;
    const int size = c.entries[static_cast<std::size_t>(c.picked)].size;
    ASSERT_EQ(read.width, size);
    ASSERT_EQ(read.height, size);
    EXPECT_EQ(read.form, convert::PixelForm::Colour);
    const Rgb expected = colourOfEntry(c.picked);
    for (qsizetype i = 0; i < read.rgb.size(); i += 3) {
        ASSERT_EQ(
            (Rgb{static_cast<std::uint8_t>(read.rgb[i]), static_cast<std::uint8_t>(read.rgb[i + 1]),
                 static_cast<std::uint8_t>(read.rgb[i + 2])}),
            expected)
            << "pixel " << i / 3;
    }
}

INSTANTIATE_TEST_SUITE_P(Icons, IconEntries, ::testing::ValuesIn(kPickCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An icon with an AND mask, next to a larger entry that the reader must pick.
bool masked(int x, int y) {
    return (x + 2 * y) % 5 == 0 || x > 20;
}
Bytes maskedIcon(int bits) {
    const Bytes bitmap =
        bits == 24 ? testing::bmp24(24, 24, gradient)
                   : testing::bmpIndexed(24, 24, bits, colours(1 << bits), [bits](int x, int y) {
                         return (x + y) % (bits == 1 ? 2 : 3);
                     });
    return testing::iconOfEntries({{16, 16, entryBytes({16, 24}, 0)},
                                   {24, 24, testing::iconEntryBitmap(bitmap, 24, 24, masked)}});
}

// Where the mask hides a pixel, the background shows, exactly as ImageMagick lays the same
// entry over it; elsewhere the entry's colours.
class MaskedIcons : public ::testing::TestWithParam<int> {};

TEST_P(MaskedIcons, LayTheBackgroundWhereTheMaskHides) {
    if (!testing::installed("convert")) {
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    }
    const Bytes icon = maskedIcon(GetParam());
    const convert::Background background{10, 200, 30};
    const Read read = readWith(&convert::acceptIcon, icon, true, [&](auto rows) {
        EXPECT_EQ(rows->form, convert::PixelForm::ColourAlpha);
        return convert::flattenedOver(std::move(rows), background);
    });
    ASSERT_EQ(read.verdict, imaging::Verdict::Ready) << read.reason;
    ASSERT_EQ(read.width, 24);
    EXPECT_EQ(read.form, convert::PixelForm::Colour);
    testing::TemporaryFolder folder;
    const QByteArray theirs = testing::samplesOf(folder.put("icon.ico", icon).append("[1]"),
                                                 {"-background", "#0AC81E", "-alpha", "remove"});
    ASSERT_EQ(theirs.size(), read.rgb.size());
    for (qsizetype i = 0; i < read.rgb.size(); ++i) {
        const int x = static_cast<int>(i / 3 % 24);
        const int y = static_cast<int>(i / 3 / 24);
        ASSERT_EQ(read.rgb[i], theirs[i]) << "pixel " << x << ", " << y << " channel " << i % 3;
    }
    // The background, channel for channel, where the mask hides.
    EXPECT_EQ(read.rgb.mid((2 * 24 + 1) * 3, 3), QByteArray("\x0A\xC8\x1E", 3));
}

INSTANTIATE_TEST_SUITE_P(Icons, MaskedIcons, ::testing::Values(1, 4, 8, 24),
                         [](const auto& info) { return "Bits" + std::to_string(info.param); });

// A 32-bit entry's own alpha goes to the converter as it is; without alpha asked for, the
// colours alone.
TEST(IconAlpha, IsGivenAsStoredAndOnlyWhenAskedFor) {
    Bytes bitmap = testing::bmp32(8, 8, gradient);
    const std::size_t pixels = bitmap.size() - 8 * 8 * 4;
    for (std::size_t i = 0; i < 64; ++i) {
        bitmap[pixels + 4 * i + 3] = static_cast<std::uint8_t>(4 * i);
    }
    const Bytes icon = testing::iconOfEntries(
        {{8, 8, testing::iconEntryBitmap(bitmap, 8, 8, [](int, int) { return false; })}});
    const Read withAlpha = readWith(&convert::acceptIcon, icon, true);
    ASSERT_EQ(withAlpha.verdict, imaging::Verdict::Ready) << withAlpha.reason;
    EXPECT_EQ(withAlpha.form, convert::PixelForm::ColourAlpha);
    ASSERT_EQ(withAlpha.alpha.size(), 64u);
    // Stored bottom row first: the top row's alphas are the last stored.
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(withAlpha.alpha[static_cast<std::size_t>(8 * y + x)], 4 * (8 * (7 - y) + x));
        }
    }
    const Read withoutAlpha = readWith(&convert::acceptIcon, icon);
    ASSERT_EQ(withoutAlpha.verdict, imaging::Verdict::Ready);
    EXPECT_EQ(withoutAlpha.form, convert::PixelForm::Colour);
    const Rgb topLeft = gradient(0, 0);
    EXPECT_EQ(withoutAlpha.rgb.left(3), QByteArray(reinterpret_cast<const char*>(&topLeft), 3));
}

// Damaged and unread files, each refused with the reader's own reason.
Bytes withU32(Bytes bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    return bytes;
}
Bytes cut(Bytes bytes, std::size_t keep) {
    bytes.resize(keep);
    return bytes;
}
Bytes rle8(const Bytes& codes) {
    return testing::bmpRle(4, 3, 8, colours(4), codes);
}
Bytes rle4(const Bytes& codes) {
    return testing::bmpRle(4, 3, 4, colours(4), codes);
}
Bytes twoEntries() {
    return iconOf({{16, 24}, {32, 8}});
}
constexpr std::size_t kCompressionAt = 30;
constexpr std::size_t kFirstEntryOffsetAt = 6 + 12;

struct Refused {
    const char* name;
    convert::Accept accept;
    std::function<Bytes()> bytes;
    imaging::Verdict verdict;
    const char* reason;
};

constexpr auto kFailed = imaging::Verdict::Failed;
constexpr auto kUnsupported = imaging::Verdict::UnsupportedKind;
constexpr const char* kPastTheEnd = "BMP RLE runs past the end of the picture";
constexpr const char* kCutShort = "BMP RLE data cut short";

const Refused kRefusals[] = {
    {"RunPastTheEnd", &convert::acceptBmpOfOtherDepths,
     [] {
         return rle8({8, 1, 5, 2, 0, 1});
     },
     kFailed, kPastTheEnd},
    {"AbsoluteRunPastTheEnd", &convert::acceptBmpOfOtherDepths,
     [] {
         return rle4({0, 0, 0, 0, 0, 9, 0x12, 0x34, 0x56, 0x70, 0, 0, 0, 1});
     },
     kFailed, kPastTheEnd},
    {"DeltaPastTheEnd", &convert::acceptBmpOfOtherDepths,
     [] {
         return rle8({0, 2, 1, 3, 0, 1});
     },
     kFailed, kPastTheEnd},
    {"DeltaPastTheTopRow", &convert::acceptBmpOfOtherDepths,
     [] {
         return rle8({0, 2, 0, 200, 0, 1});
     },
     kFailed, kPastTheEnd},
    {"RunsWithoutAnEnd", &convert::acceptBmpOfOtherDepths,
     [] {
         return rle8({4, 1, 0, 0});
     },
     kFailed, kCutShort},
    {"CutInsideAnAbsoluteRun", &convert::acceptBmpOfOtherDepths,
     [] {
         return rle8({0, 4, 1, 2, 3});
     },
     kFailed, kCutShort},
    {"CutBeforeAPad", &convert::acceptBmpOfOtherDepths,
     [] {
         return rle8({0, 3, 1, 2, 3});
     },
     kFailed, kCutShort},
    {"CutInsideADelta", &convert::acceptBmpOfOtherDepths,
     [] {
         return rle8({0, 2, 1});
     },
     kFailed, kCutShort},
    {"NoCodesAtAll", &convert::acceptBmpOfOtherDepths, [] { return rle4({}); }, kFailed,
     "BMP too short for the picture it claims"},
    // 2 bytes of codes: at most 65,536 pixels.
    {"RleOfMorePixelsThanItsBytesCover", &convert::acceptBmpOfOtherDepths,
     [] {
         return testing::bmpRle(257, 256, 8, colours(4), {0, 1});
     },
     kFailed, "BMP too short for the picture it claims"},
    {"RleOfAsManyPixelsAsItsBytesCover", &convert::acceptBmpOfOtherDepths,
     [] {
         return testing::bmpRle(256, 256, 8, colours(4), {0, 1});
     },
     imaging::Verdict::Ready, ""},
    {"Rle4OfEightBits", &convert::acceptBmpOfOtherDepths,
     [] { return withU32(testing::bmpIndexed(4, 3, 8, colours(4), bands), kCompressionAt, 2); },
     kUnsupported, "BMP compressed with RLE4 at other than 4 bits"},
    {"FourBitsCutShort", &convert::acceptBmpOfOtherDepths,
     [] {
         const Bytes whole = testing::bmpIndexed(9, 5, 4, colours(16), bands);
         return cut(whole, whole.size() - 1);
     },
     kFailed, "BMP too short for the picture it claims"},
    {"MaskNotOneRun", &convert::acceptBmpOfOtherDepths,
     [] {
         return testing::bmp16(4, 3, sixteen, {0xF800, 0x0505, 0x001F});
     },
     kFailed, "BMP bit masks not runs of bits within the pixel"},
    {"MaskPastTheSixteenBits", &convert::acceptBmpOfOtherDepths,
     [] {
         return testing::bmp16(4, 3, sixteen, {0x1F0000, 0x07E0, 0x001F});
     },
     kFailed, "BMP bit masks not runs of bits within the pixel"},
    {"MaskWiderThanEightBits", &convert::acceptBmpOfOtherDepths,
     [] {
         return testing::bmp16(4, 3, sixteen, {0xFFC0, 0x0030, 0x000F});
     },
     kUnsupported, "BMP of 16 bits with a colour mask wider than 8 bits"},
    // Masks said, but the 40-byte header ends where the pixels start.
    {"MasksMissing", &convert::acceptBmpOfOtherDepths,
     [] { return withU32(testing::bmp16(4, 3, sixteen), kCompressionAt, 3); }, kFailed,
     "BMP bit masks cut short"},
    {"IconOfNoEntries", &convert::acceptIcon, [] { return Bytes{0, 0, 1, 0, 0, 0}; },
     imaging::Verdict::NotThisFormat, "no icon or cursor directory"},
    {"IconDirectoryCutShort", &convert::acceptIcon, [] { return cut(twoEntries(), 6 + 16 + 8); },
     kFailed, "icon directory cut short"},
    {"IconEntriesPastTheEnd", &convert::acceptIcon,
     [] {
         Bytes icon = iconOf({{16, 24}});
         return withU32(icon, kFirstEntryOffsetAt, static_cast<std::uint32_t>(icon.size()));
     },
     kFailed, "icon entry lies past the end of the data"},
    {"IconRowsCutShort", &convert::acceptIcon,
     [] {
         const Bytes icon = iconOf({{16, 24}});
         return withU32(cut(icon, icon.size() - 40), kFirstEntryOffsetAt - 4,
                        static_cast<std::uint32_t>(icon.size() - 40 - 22));
     },
     kFailed, "icon entry rows run past the end of the data"},
    {"IconOfPngEntriesOnly", &convert::acceptIcon,
     [] {
         return iconOf({{16, 0}, {32, 0}});
     },
     kUnsupported, "ICO or CUR of PNG entries only"},
    {"IconOfACompressedEntry", &convert::acceptIcon,
     [] {
         return withU32(iconOf({{16, 8}}), 22 + 16, 1);
     },
     kFailed, "DIB compressed"},
};

class Refusals : public ::testing::TestWithParam<Refused> {};

TEST_P(Refusals, NameTheReadersOwnReason) {
    const Refused& c = GetParam();
    const Read read = readWith(c.accept, c.bytes());
    EXPECT_EQ(read.verdict, c.verdict);
    EXPECT_EQ(read.reason, c.reason);
}

INSTANTIATE_TEST_SUITE_P(Damaged, Refusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kelmora
