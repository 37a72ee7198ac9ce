// SPDX-License-Identifier: MIT
// The command line's PPM, PGM, PBM and Targa readers, through kelmora-convert as a child process:
// what it writes with its defaults is byte for byte what cjpeg -quality 75 -optimize writes, and
// the files its readers refuse are refused with their reason, with nothing written. Targa's alpha,
// which cjpeg leaves out, is read in the process.
#include "convert/readers/reader_table.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/program_run.h"
#include "tests/support/temporary_folder.h"

#include <algorithm>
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

// Channels wrap at 256 through the uint8_t casts. At (0, 0) the colour is 0, 0, 40.
Rgb pattern(int x, int y) {
    return {static_cast<std::uint8_t>(13 * x + y), static_cast<std::uint8_t>(7 * y),
            static_cast<std::uint8_t>(x * y + 40)};
}

// Samples spread over the whole range of maxval, channels apart.
testing::SampleAt samplesUpTo(int maxval) {
    // The product is taken in long so that 7919 times the sum cannot overflow int. The remainder
    // keeps each sample within 0 to maxval. For x = 1, y = 0, channel 0: 97 × 7919 = 768143, which
    // is 143 modulo 256.
    return [maxval](int x, int y, int channel) {
        return static_cast<int>((static_cast<long>(x * 97 + y * 31 + channel * 53) * 7919) %
                                (maxval + 1));
    };
}

// Three channels make a PPM and one a PGM; plain asks for the text form of the raster.
Bytes ppm(int width, int height, int maxval, bool plain = false) {
    return testing::netpbm(width, height, 3, maxval, plain, samplesUpTo(maxval));
}
Bytes pgm(int width, int height, int maxval, bool plain = false) {
    return testing::netpbm(width, height, 1, maxval, plain, samplesUpTo(maxval));
}

// (1, 0) gives 1 and is black; (2, 0) gives 4 and is white.
bool blackAt(int x, int y) {
    return (x * x + 3 * y) % 5 < 2;
}

// The PGM that cjpeg reads for a PBM: black 0, white 255.
Bytes pgmOfBitmap(int width, int height) {
    return testing::netpbm(width, height, 1, 255, false,
                           [](int x, int y, int) { return blackAt(x, y) ? 0 : 255; });
}

// 200 colours; i × 37 and i × i wrap at 256 through the casts.
std::vector<Rgb> mapColours() {
    std::vector<Rgb> map;
    for (int i = 0; i < 200; ++i) {
        map.push_back({static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>(255 - i),
                       static_cast<std::uint8_t>(i * i)});
    }
    return map;
}

// Long runs of one index and stretches of different ones, so that run-length coding holds both
// kinds of packets.
int mapIndex(int x, int y) {
    // In the first 12 columns the index depends only on the row, so each row starts with a run of
    // 12 equal indices. Past them, neighbours differ by 5. Every index is below 200, inside the
    // map.
    return x < 12 ? y % 200 : (5 * x + 3 * y) % 200;
}

// Runs of equal pixels as well as differing ones.
Rgb blocky(int x, int y) {
    // The first 20 pixels of a row depend only on y, which gives a run of 20; the rest follow
    // pattern.
    return x < 20 ? Rgb{200, 30, static_cast<std::uint8_t>(4 * y)} : pattern(x, y);
}

struct CjpegCase {
    const char* name;
    std::function<Bytes()> converted;
    std::function<Bytes()> forCjpeg; // nothing: the same file
    // cjpeg is told the input is Targa with -targa.
    bool targa = false;
};

const CjpegCase kCjpegCases[] = {
    {"Ppm8Bits", [] { return ppm(33, 17, 255); }, {}},
    {"Ppm1x1", [] { return ppm(1, 1, 255); }, {}},
    {"Ppm301x199", [] { return ppm(301, 199, 255); }, {}},
    {"Pgm8Bits", [] { return pgm(37, 21, 255); }, {}},
    {"PpmMaxval65535", [] { return ppm(29, 15, 65535); }, {}},
    {"PgmMaxval1000", [] { return pgm(29, 15, 1000); }, {}},
    {"PpmMaxval256", [] { return ppm(23, 9, 256); }, {}},
    {"PpmOddMaxval100", [] { return ppm(31, 19, 100); }, {}},
    {"PgmMaxval7", [] { return pgm(31, 19, 7); }, {}},
    {"PpmPlain", [] { return ppm(27, 13, 255, true); }, {}},
    {"PgmPlain", [] { return pgm(27, 13, 255, true); }, {}},
    {"PpmPlainMaxval4095", [] { return ppm(19, 11, 4095, true); }, {}},
    {"PpmHeaderOfCommentsTabsAndReturns",
     [] {
         // Tests header whitespace and comments: tabs, carriage returns, a comment right after a
         // number with no space, and a comment holding "255" that must not be taken as the maxval.
         return testing::netpbmWithHeader(3, false, "\t# made here\r\n 21#a\n\t\r11 # 255\n255\n",
                                          21, 11, 255, samplesUpTo(255));
     },
     {}},
    {"PgmPlainWithComments",
     [] {
         Bytes file = testing::netpbmWithHeader(1, true, "\n# a\n17 9\n# b\n99\n", 17, 9, 99,
                                                samplesUpTo(99));
         // After a line's end inside the raster.
         const std::string comment = "# in the raster\n";
         // Byte 40 lies past the 16-character header text given, so the comment goes in after a
         // line end inside the text raster.
         const auto line = std::find(file.begin() + 40, file.end(), '\n') + 1;
         file.insert(line, comment.begin(), comment.end());
         return file;
     },
     {}},
    // cjpeg reads no PBM: held to its JPEG of the same picture as PGM.
    {"PbmBinary", [] { return testing::pbm(37, 13, false, blackAt); },
     [] { return pgmOfBitmap(37, 13); }},
    {"PbmBinaryOfWholeBytes", [] { return testing::pbm(32, 8, false, blackAt); },
     [] { return pgmOfBitmap(32, 8); }},
    {"PbmPlain", [] { return testing::pbm(37, 13, true, blackAt); },
     [] { return pgmOfBitmap(37, 13); }},
    {"Targa24", [] { return testing::targa(33, 17, 24, pattern); }, {}, true},
    {"Targa24TopDown", [] { return testing::targa(33, 17, 24, pattern, false, true); }, {}, true},
    {"Targa32", [] { return testing::targa(31, 9, 32, pattern); }, {}, true},
    {"Targa16", [] { return testing::targa(31, 9, 16, pattern); }, {}, true},
    {"Targa15TopDown", [] { return testing::targa(31, 9, 15, pattern, false, true); }, {}, true},
    {"TargaGrey", [] { return testing::targa(29, 15, 8, pattern); }, {}, true},
    {"TargaMapped", [] { return testing::targaMapped(29, 15, mapColours(), mapIndex); }, {}, true},
    {"TargaMappedTopDown",
     [] { return testing::targaMapped(29, 15, mapColours(), mapIndex, false, true); },
     {},
     true},
    {"Targa24Runs", [] { return testing::targa(45, 21, 24, blocky, true); }, {}, true},
    {"Targa24RunsTopDown", [] { return testing::targa(45, 21, 24, blocky, true, true); }, {}, true},
    {"Targa32Runs", [] { return testing::targa(45, 21, 32, blocky, true); }, {}, true},
    {"Targa16Runs", [] { return testing::targa(45, 21, 16, blocky, true, true); }, {}, true},
    {"TargaGreyRuns", [] { return testing::targa(45, 21, 8, blocky, true); }, {}, true},
    {"TargaMappedRuns",
     [] { return testing::targaMapped(45, 21, mapColours(), mapIndex, true); },
     {},
     true},
    {"Targa301x199Runs", [] { return testing::targa(301, 199, 24, blocky, true); }, {}, true},
};

class AsCjpegWritesThem : public ::testing::TestWithParam<CjpegCase> {};

TEST_P(AsCjpegWritesThem, ByteForByte) {
    // The byte-for-byte check needs cjpeg; without it the test is skipped rather than failed.
    if (!testing::installed("cjpeg")) {
        GTEST_SKIP() << "cjpeg is not installed";
    }
    const CjpegCase& c = GetParam();
    testing::TemporaryFolder folder;
    const std::string source = folder.put("source", c.converted());
    // PBM cases give cjpeg the equivalent PGM, since cjpeg reads no PBM.
    const std::string peerSource = c.forCjpeg ? folder.put("peer", c.forCjpeg()) : source;
    const std::string ours = folder.path("ours.jpg");
    const std::string theirs = folder.path("theirs.jpg");
    // Only the source and target are given, so kelmora-convert runs with its default settings.
    const testing::ProgramEnd converted = testing::runProgram(
        KELMORA_CONVERT, {QString::fromStdString(source), QString::fromStdString(ours)});
    ASSERT_EQ(converted.status, 0) << converted.err.toStdString();
    // The settings the converter's defaults must reproduce exactly.
    QStringList peerArguments{"-quality", "75", "-optimize", "-outfile",
                              QString::fromStdString(theirs)};
    if (c.targa) {
        peerArguments << "-targa";
    }
    const testing::ProgramEnd peer =
        testing::runProgram("cjpeg", peerArguments << QString::fromStdString(peerSource));
    ASSERT_EQ(peer.status, 0) << peer.err.toStdString();
    const Bytes ourBytes = testing::contentOf(fs::path(ours));
    // Keeps two empty outputs from passing as equal.
    ASSERT_FALSE(ourBytes.empty());
    EXPECT_TRUE(ourBytes == testing::contentOf(fs::path(theirs)));
}

INSTANTIATE_TEST_SUITE_P(NetpbmAndTarga, AsCjpegWritesThem, ::testing::ValuesIn(kCjpegCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A keep past the end would pad with zero bytes instead of cutting.
Bytes cut(Bytes bytes, std::size_t keep) {
    bytes.resize(keep);
    return bytes;
}

Bytes text(const std::string& characters) {
    return {characters.begin(), characters.end()};
}

// Byte `at` of a file set to `value`.
Bytes with(Bytes bytes, std::size_t at, std::uint8_t value) {
    bytes[at] = value;
    return bytes;
}

// The shared end of the over-the-caps reason; each case puts its format name in front.
constexpr char kOverTheCaps[] =
    " larger than the picture caps (65,535 pixels a side, 268,435,456 in all)";

struct RefusalCase {
    const char* name;
    std::function<Bytes()> bytes;
    std::string reason;
};

// PpmOverTheCaps holds all 70000 × 3 = 210000 bytes it claims, so only the side cap can refuse it.
// PgmOfTooManyPixels has only a header: 65535 squared is past the total cap. In
// PpmSampleAboveMaxval the middle byte, 0x65, is 101, one over the maxval of 100.
const RefusalCase kRefusalCases[] = {
    {"PpmCutShort", [] { return cut(ppm(33, 17, 255), 1000); }, "PPM cut short"},
    {"Pgm16BitsCutShort", [] { return cut(pgm(33, 17, 1000), 1000); }, "PGM cut short"},
    {"PbmCutShort", [] { return cut(testing::pbm(33, 17, false, blackAt), 60); }, "PBM cut short"},
    // Long enough for the samples it claims, so the rows run out while they are read.
    {"PpmPlainCutInItsRows", [] { return cut(ppm(20, 20, 65535, true), 3000); }, "PPM cut short"},
    {"PpmMaxvalOf0", [] { return text("P6\n2 2\n0\n" + std::string(12, '\0')); },
     "PPM maxval outside 1 to 65,535"},
    {"PgmMaxvalPast65535", [] { return text("P5\n2 2\n65536\n" + std::string(8, '\0')); },
     "PGM maxval outside 1 to 65,535"},
    {"PpmOfWidth0", [] { return text("P6\n0 2\n255\n"); }, "PPM of no width or height"},
    {"PbmOfHeight0", [] { return text("P1\n2 0\n"); }, "PBM of no width or height"},
    {"PpmOverTheCaps", [] { return text("P6\n70000 1\n255\n" + std::string(210000, '\0')); },
     std::string("PPM") + kOverTheCaps},
    {"PgmOfTooManyPixels", [] { return text("P5 65535 65535 255\n"); },
     std::string("PGM") + kOverTheCaps},
    {"PgmPlainSampleAboveMaxval", [] { return text("P2\n2 1\n9\n3 10\n"); },
     "PGM sample above its maxval"},
    {"PpmSampleAboveMaxval", [] { return text("P6\n1 1\n100\n\x10\x65\x10"); },
     "PPM sample above its maxval"},
    {"PbmPlainPixelOf2", [] { return text("P1\n3 1\n0 2 1\n"); }, "PBM pixel other than 0 or 1"},
    {"PpmHeaderOfWords", [] { return text("P6\nwide high\n255\n"); }, "PPM header unreadable"},
    {"TargaCutShort", [] { return cut(testing::targa(33, 17, 24, pattern), 1000); },
     "Targa cut short"},
    {"TargaRunsCutShort", [] { return cut(testing::targa(45, 21, 24, blocky, true), 400); },
     "Targa cut short"},
    {"TargaMapCutShort",
     [] { return cut(testing::targaMapped(4, 4, mapColours(), mapIndex), 100); },
     "Targa cut short"},
    // 65,282 x 65,282 pixels: within the caps a side, past them in all.
    {"TargaOverTheCaps",
     [] { return with(with(testing::targa(2, 2, 24, pattern), 13, 0xFF), 15, 0xFF); },
     std::string("Targa") + kOverTheCaps},
    // The map holds 200 colours; index 250 is past it.
    {"TargaIndexOutsideItsMap",
     [] { return testing::targaMapped(8, 4, mapColours(), [](int x, int) { return 50 * x; }); },
     "Targa colour index outside its map"},
    {"TargaOfSixteenBitGrey", [] { return with(testing::targa(4, 4, 8, pattern), 16, 16); },
     "Targa of 16-bit grey is not supported"},
};

class Refused : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refused, WithTheReadersReasonAndNothingWritten) {
    const RefusalCase& c = GetParam();
    testing::TemporaryFolder folder;
    const std::string source = folder.put("source", c.bytes());
    const std::string target = folder.path("target.jpg");
    const testing::ProgramEnd finished = testing::runProgram(
        KELMORA_CONVERT, {QString::fromStdString(source), QString::fromStdString(target)});
    // Exit status 3 is what a refused source must give.
    EXPECT_EQ(finished.status, 3);
    const std::string err = finished.err.toStdString();
    // The message names the program and the source path, then ends with the reader's reason.
    EXPECT_TRUE(err.starts_with("kelmora-convert: " + source + ": ")) << err;
    EXPECT_TRUE(err.ends_with(c.reason + "\n")) << err;
    // A refused file leaves no target behind, not even an empty one.
    EXPECT_FALSE(fs::exists(target));
}

INSTANTIATE_TEST_SUITE_P(NetpbmAndTarga, Refused, ::testing::ValuesIn(kRefusalCases),
                         [](const auto& info) { return std::string(info.param.name); });

// 32-bit Targa: the alpha is given only where it is asked for (a background to lay the picture
// over) and the header says that all 8 bits of it are there; else it is left out, as cjpeg does.
struct AlphaCase {
    const char* name;
    bool asked;
    std::uint8_t alphaBits;
    convert::PixelForm form;
};

class TargaAlpha : public ::testing::TestWithParam<AlphaCase> {};

TEST_P(TargaAlpha, IsGivenOnlyWhereAskedForAndStored) {
    const AlphaCase& c = GetParam();
    Bytes file = testing::targa(5, 3, 32, pattern);
    // Byte 17 is the Targa image descriptor. Its low four bits count the alpha bits; the high four
    // bits are kept as the fixture wrote them.
    file[17] = static_cast<std::uint8_t>((file[17] & 0xF0) | c.alphaBits);
    std::FILE* stream = fmemopen(file.data(), file.size(), "rb");
    ASSERT_NE(stream, nullptr);
    convert::SourceFile source{
        stream,
        file.size(),
        {.metadata = false, .alpha = c.asked, .thumbnailBox = {}, .threads = 0}};
    // Calls the Targa reader directly so that the pixel form it picks can be seen.
    convert::Accepted accepted = convert::acceptTarga(source);
    ASSERT_TRUE(accepted) << accepted.reason();
    convert::RowSource& rows = **accepted;
    EXPECT_EQ(rows.form, c.form);
    // The top row's first pixel: blue, green, red and the alpha as stored (255 - 3x).
    Bytes row(static_cast<std::size_t>(rows.width) * 4);
    ASSERT_TRUE(rows.readRow(row));
    const Rgb first = pattern(0, 0);
    EXPECT_EQ(row[0], first.b);
    EXPECT_EQ(row[1], first.g);
    EXPECT_EQ(row[2], first.r);
    // row[7] is the fourth byte of the second pixel, x = 1, so 255 − 3 = 252. It holds the stored
    // value in all three cases; only the form says whether it counts as alpha.
    EXPECT_EQ(row[7], 255 - 3);
    accepted = imaging::notThisFormat(""); // the rows go before their file
    std::fclose(stream);
}

// Only a request for alpha together with 8 stored alpha bits gives ColourBgra.
INSTANTIATE_TEST_SUITE_P(
    ThirtyTwoBits, TargaAlpha,
    ::testing::Values(AlphaCase{"AskedAndStored", true, 8, convert::PixelForm::ColourBgra},
                      AlphaCase{"AskedButNotStored", true, 0, convert::PixelForm::ColourBgrx},
                      AlphaCase{"StoredButNotAsked", false, 8, convert::PixelForm::ColourBgrx}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kelmora
