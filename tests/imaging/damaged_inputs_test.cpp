// SPDX-License-Identifier: MIT
// Every committed sample, damaged: cut short at ten points and with one byte changed at a hundred
// seeded places. The converter (as ConvertImageFile and as the command line reads), and the
// canvas must end each in a result code or a sound outcome (the ASan build checks the rest), and
// kelmora-convert must end each the same way confined as unconfined. The
// samples are the picture files the repository holds (resources/, docs/ and tests/fixtures/;
// fuzz/regressions/ is replayed on its own) and one picture from each fixture builder, for the
// formats and forms that no committed file has.
#include "convert/convert_image_file.h"
#include "convert/readers/reader_table.h"
#include "fuzz/canvas_requests.h"
#include "imaging/canvas_decoders.h"
#include "tests/support/colour_fixtures.h"
#include "tests/support/confined_replay.h"
#include "tests/support/decode_checks.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/jxl_fixtures.h"
#include "tests/support/memory_conversion.h"
#include "tests/support/temporary_folder.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <string>
#include <unistd.h>

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::contentOf;
using testing::put;
using testing::Rgb;

// Cuts land at tenths of the sample's length, except the tenth, which drops only the last byte so
// a nearly whole file is also tried; a 1,000-byte sample is cut to 100, 200, … 900 and 999 bytes.
constexpr int kCuts = 10;
// Even-numbered changes stay within the first kHeaderBytes and odd-numbered ones range over the
// whole file, so each sample gets 50 of each.
constexpr int kFlips = 100;
// Half the flips land in the first bytes, where the headers and tables are.
constexpr std::size_t kHeaderBytes = 256;

// Files of this test: on tmpfs where there is one, since each conversion flushes its target.
fs::path scratchFolder() {
    // The error_code form of is_directory reports a missing /dev/shm as false instead of throwing,
    // which sends the files to the system's temporary folder.
    std::error_code error;
    const fs::path shared("/dev/shm");
    const fs::path base = fs::is_directory(shared, error) ? shared : fs::temp_directory_path();
    // The process id keeps test processes that run in parallel out of each other's folder; within
    // one process every call returns the same folder, which tiffFile and the test share.
    const fs::path folder = base / ("kelmora-damaged-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    return folder;
}

// Each channel wraps modulo 256 on the cast; at the far corner of a 21 x 13 picture (x 20, y 12)
// the pixel is 180, 60, 96.
Rgb gradient(int x, int y) {
    return {static_cast<std::uint8_t>(9 * x), static_cast<std::uint8_t>(5 * y),
            static_cast<std::uint8_t>(3 * (x + y))};
}

// The result is always 0 to 3, an index into the four colours of kPalette, and the stripes shift
// one row down every three columns; x 7, y 2 gives (2 + 2) % 4 = 0.
int stripes(int x, int y) {
    return (x / 3 + y) % 4;
}

// Netpbm samples: below 256, so they fit every maxval the samples use.
int netpbmSample(int x, int y, int channel) {
    // At x 20, y 12 and channel 2 the sample is (180 + 60 + 140) % 256 = 124.
    return (9 * x + 5 * y + 70 * channel) % 256;
}

const std::vector<Rgb> kPalette{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {240, 240, 240}};

// The TIFF is written to a scratch file, read back and removed; if writeTiff fails the bytes stay
// empty, and the test's size assertion then reports the sample as missing.
Bytes tiffFile() {
    const fs::path file = scratchFolder() / "fixture.tif";
    Bytes bytes;
    if (testing::writeTiff(file.c_str(), 21, 13, gradient)) {
        bytes = contentOf(file);
    }
    fs::remove(file);
    return bytes;
}

// The command line's reading: every reader, metadata and alpha asked for.
testing::Conversion readByTheCommandLine(const Bytes& bytes) {
    return testing::convertInMemory(bytes, [](convert::SourceFile& source) {
        // Metadata and alpha are both asked for here, so the damage also reaches the metadata
        // paths of every reader in kCommandLineReaders.
        source.request = {.metadata = true, .alpha = true, .thumbnailBox = {}, .threads = 0};
        return convert::acceptSource(source, convert::kCommandLineReaders);
    });
}

// A written JPEG is whole: it starts and ends with its markers.
bool wholeJpeg(const Bytes& jpeg) {
    // Checks the start-of-image marker FF D8 and the end-of-image marker FF D9; the size test
    // comes first, so a buffer shorter than four bytes is never indexed.
    return jpeg.size() >= 4 && jpeg[0] == 0xFF && jpeg[1] == 0xD8 &&
           jpeg[jpeg.size() - 2] == 0xFF && jpeg[jpeg.size() - 1] == 0xD9;
}

// The name becomes the gtest parameter name and the seed of the damage; the bytes are built only
// when that sample's test runs, so a missing file or a failed builder fails its own test alone.
struct Sample {
    std::string name;
    std::function<Bytes()> bytes;
};

// Paths are taken relative to KELMORA_SOURCE_DIR; the lambda captures the pointer to a string
// literal, which lives as long as the program.
Sample committed(const std::string& name, const char* relative) {
    return {name, [relative] { return contentOf(fs::path(KELMORA_SOURCE_DIR) / relative); }};
}

// Each name must be unique and made only of characters gtest accepts in a test name, since
// INSTANTIATE_TEST_SUITE_P uses it as one.
const Sample kSamples[] = {
    committed("ResourcesPortraitJpeg", "resources/portrait.jpg"),
    committed("ResourcesFigureGif", "resources/figure.gif"),
    committed("ResourcesIcon", "resources/kelmora.ico"),
    committed("ResourcesIcon16Png", "resources/icons/kelmora-16.png"),
    committed("ResourcesIcon32Png", "resources/icons/kelmora-32.png"),
    committed("ResourcesIcon48Png", "resources/icons/kelmora-48.png"),
    committed("ResourcesIcon64Png", "resources/icons/kelmora-64.png"),
    committed("ResourcesIcon128Png", "resources/icons/kelmora-128.png"),
    committed("DocsScreenshotPng", "docs/screenshot.png"),
    committed("FixtureLossyWebp", "tests/fixtures/lossy.webp"),
    committed("FixtureLosslessWebpWithAlpha", "tests/fixtures/lossless-alpha.webp"),
    committed("FixtureAnimatedWebp", "tests/fixtures/animated.webp"),
    committed("FixtureWebpWithMetadata", "tests/fixtures/icc-exif.webp"),
    committed("FixtureGifTwoFrames", "tests/fixtures/two-frames.gif"),
    committed("FixtureInterlacedGif", "tests/fixtures/interlaced.gif"),
    committed("FixtureHeic", "tests/fixtures/heif_gradient.heic"),
    committed("FixtureHeicWithAlpha", "tests/fixtures/heif_alpha.heic"),
    committed("FixtureHeicTurnedWithMetadata", "tests/fixtures/heif_rotated_icc_exif.heic"),
    committed("FixtureAvif", "tests/fixtures/avif_gradient.avif"),
    {"Bmp24", [] { return testing::bmp24(21, 13, gradient); }},
    {"Bmp24TopDown", [] { return testing::bmp24(21, 13, gradient, true); }},
    {"Bmp32", [] { return testing::bmp32(21, 13, gradient); }},
    {"Bmp32MasksWithAlpha",
     [] {
         return testing::bmp32Masks(21, 13, gradient, 0xFF000000,
                                    [](int x, int) { return 12 * x; });
     }},
    {"Bmp8", [] { return testing::bmpIndexed(21, 13, 8, kPalette, stripes); }},
    {"Bmp4", [] { return testing::bmpIndexed(21, 13, 4, kPalette, stripes); }},
    {"Bmp1", [] { return testing::bmpIndexed(21, 13, 1, kPalette, stripes); }},
    {"Bmp16Masks",
     [] {
         // The sample value wraps in 16 bits and is split by the 5-6-5 masks given.
         return testing::bmp16(
             21, 13, [](int x, int y) { return static_cast<std::uint16_t>(997 * x + 131 * y); },
             {0xF800, 0x07E0, 0x001F});
     }},
    {"BmpRle8",
     [] { return testing::bmpRle(21, 13, 8, kPalette, testing::rleCodes(21, 13, 8, stripes)); }},
    {"BmpRle4",
     [] { return testing::bmpRle(21, 13, 4, kPalette, testing::rleCodes(21, 13, 4, stripes)); }},
    {"IconOfSeveralDepths",
     [] {
         return testing::iconOfEntries(
             {{16, 16,
               testing::iconEntryBitmap(testing::bmpIndexed(16, 16, 4, kPalette, stripes), 16, 16,
                                        [](int x, int) { return x > 12; })},
              {24, 24,
               testing::iconEntryBitmap(testing::bmp32(24, 24, gradient), 24, 24,
                                        [](int, int y) { return y < 3; })}});
     }},
    {"JpegColour", [] { return testing::jpeg(21, 13, 3, gradient); }},
    {"JpegGrey", [] { return testing::jpeg(21, 13, 1, gradient); }},
    {"GifTwoFramesTransparent",
     [] {
         return testing::gif(21, 13, kPalette, {stripes, stripes}, 3);
     }},
    {"Icon",
     [] {
         return testing::iconFile({{16, 16, 0, gradient, [](int x, int y) { return x == y; }},
                                   {32, 32, 0, gradient, [](int x, int) { return x < 4; }}});
     }},
    {"Cursor",
     [] {
         return testing::iconFile({{16, 16, 0, gradient, [](int, int) { return false; }}}, true);
     }},
    {"IconOfAnIndexedBitmap",
     [] {
         return testing::iconFromBitmap(testing::bmpIndexed(16, 16, 4, kPalette, stripes), 16, 16,
                                        [](int x, int) { return x > 12; });
     }},
    {"Pcx8", [] { return testing::pcx8(21, 13, kPalette, stripes); }},
    {"Pcx1", [] { return testing::pcx1(21, 13, [](int x, int y) { return (x + y) % 2 == 0; }); }},
    {"Pcx24", [] { return testing::pcx24(21, 13, gradient); }},
    {"PngRgba",
     [] { return testing::pngRgba(21, 13, gradient, [](int x, int) { return 12 * x; }); }},
    {"PngRgb", [] { return testing::pngRgb(21, 13, gradient); }},
    {"PngPalette", [] { return testing::pngPalette(21, 13, kPalette, stripes); }},
    {"PngGrey16", [] { return testing::pngGrey16(21, 13); }},
    {"Png16WithProfileAndExif",
     [] {
         return testing::pngWith(
             21, 13, 16,
             [](int x, int y) {
                 const Rgb c = gradient(x, y);
                 // Multiplying by 257 spreads 0 to 255 over the whole 16-bit range: 255 becomes
                 // 65,535 and 0 stays 0.
                 return std::array<std::uint16_t, 3>{static_cast<std::uint16_t>(c.r * 257),
                                                     static_cast<std::uint16_t>(c.g * 257),
                                                     static_cast<std::uint16_t>(c.b * 257)};
             },
             testing::srgbProfile(), testing::exifOfOrientation(6));
     }},
    {"JpegCmykWithProfileAndExif",
     [] {
         return testing::jpegWith(
             21, 13, 4,
             [](int x, int y) {
                 const Rgb c = gradient(x, y);
                 return std::vector<std::uint8_t>{c.r, c.g, c.b, 200};
             },
             testing::cmykProfile(), testing::exifOfOrientation(6));
     }},
    {"TiffLzw", tiffFile},
    {"JxlTurnedLosslessWithAlpha",
     [] {
         // 21 x 13 pixels of four channels make 1,092 bytes, each set to i * 5 wrapped to a byte.
         std::vector<std::uint8_t> pixels(21 * 13 * 4);
         for (std::size_t i = 0; i < pixels.size(); ++i) {
             pixels[i] = static_cast<std::uint8_t>(i * 5);
         }
         return testing::jxl({21, 13, 4, {pixels}, 6});
     }},
    {"JxlLossyGrey",
     [] {
         // One grey channel of a single value, 90, encoded lossily.
         testing::JxlPicture grey{21, 13, 1, {std::vector<std::uint8_t>(21 * 13, 90)}};
         grey.lossless = false;
         return testing::jxl(grey);
     }},
    {"Ppm", [] { return testing::netpbm(21, 13, 3, 255, false, netpbmSample); }},
    {"Pgm16BitsPlain", [] { return testing::netpbm(21, 13, 1, 4095, true, netpbmSample); }},
    {"Pbm",
     [] { return testing::pbm(21, 13, false, [](int x, int y) { return stripes(x, y) == 1; }); }},
    {"Targa24", [] { return testing::targa(21, 13, 24, gradient); }},
    {"Targa16RunsTopDown", [] { return testing::targa(21, 13, 16, gradient, true, true); }},
    {"TargaMappedRuns", [] { return testing::targaMapped(21, 13, kPalette, stripes, true); }},
};

// The ten cuts and the hundred one-byte changes of a sample, each with a name for the failure.
std::vector<std::pair<std::string, Bytes>> damaged(const Bytes& sample, std::uint32_t seed) {
    std::vector<std::pair<std::string, Bytes>> variants;
    for (int cut = 1; cut <= kCuts; ++cut) {
        // The length is rounded down; for a 17-byte sample, the smallest the test accepts, cut 1
        // gives 1 byte and cut 10 gives 16.
        const std::size_t length = cut == kCuts
                                       ? sample.size() - 1
                                       : sample.size() * static_cast<std::size_t>(cut) / kCuts;
        variants.emplace_back("cut at " + std::to_string(length),
                              Bytes(sample.begin(), sample.begin() + static_cast<long>(length)));
    }
    // Seeding from the sample's name makes the same 100 changes every run, so a failure message
    // names a byte that can be changed again by hand.
    std::mt19937 random(seed);
    for (int flip = 0; flip < kFlips; ++flip) {
        const std::size_t span =
            flip % 2 == 0 ? std::min(sample.size(), kHeaderBytes) : sample.size();
        // The test asserts more than 16 bytes, so span is at least 17 and span - 1 cannot wrap
        // below zero.
        const std::size_t at = std::uniform_int_distribution<std::size_t>(0, span - 1)(random);
        // The mask is never 0, so every variant differs from the sample at byte at.
        const auto mask =
            static_cast<std::uint8_t>(std::uniform_int_distribution<int>(1, 255)(random));
        Bytes variant = sample;
        variant[at] ^= mask;
        variants.emplace_back("byte " + std::to_string(at) + " ^ " + std::to_string(mask),
                              std::move(variant));
    }
    return variants;
}

class DamagedInputs : public ::testing::TestWithParam<Sample> {};

// Each of the 110 variants goes through every canvas request, through ConvertImageFile on a file
// and through the command line's in-memory reading, and it is kept as a file for the replay
// through kelmora-convert at the end.
TEST_P(DamagedInputs, EndInAResultCodeAndASoundOutcome) {
    const Bytes sample = GetParam().bytes();
    // More than 16 bytes keeps the damage positions in range, and it also catches an empty sample.
    ASSERT_GT(sample.size(), 16u) << "the sample is missing";
    const fs::path folder = scratchFolder();
    const fs::path source = folder / (GetParam().name + ".source");
    const fs::path target = folder / (GetParam().name + ".jpg");
    // The whole sample is a picture to both, or the damage below would prove nothing.
    put(source, sample);
    const bool converterReadsIt =
        ConvertImageFile(source.c_str(), target.c_str(), 0, 75, 1, 0) == kConverted;
    const bool canvasShowsIt =
        imaging::decodeCanvasPicture(sample, fuzz::kCanvasRequests[0]).ready();
    const bool commandLineReadsIt =
        readByTheCommandLine(sample).result == testing::Result::Converted;
    // At least one of the three must take the undamaged sample.
    EXPECT_TRUE(converterReadsIt || canvasShowsIt || commandLineReadsIt);

    // The seed is a hash of the name, multiplying by 31 per character with unsigned wrap-around:
    // "Ppm" gives (80 × 31 + 112) × 31 + 109 = 80,461.
    std::uint32_t seed = 0;
    for (const char character : GetParam().name) {
        seed = seed * 31 + static_cast<unsigned char>(character);
    }
    std::vector<std::string> variants;
    for (const auto& [damage, bytes] : damaged(sample, seed)) {
        for (const imaging::DecodeRequest& request : fuzz::kCanvasRequests) {
            EXPECT_TRUE(
                testing::soundOutcome(imaging::decodeCanvasPicture(bytes, request), request))
                << damage;
        }
        // The source file is rewritten for each variant, and the same target path is reused.
        put(source, bytes);
        const int result = ConvertImageFile(source.c_str(), target.c_str(), 0, 75, 1, 0);
        // -4: a picture wider or taller than JPEG's 65,500 is read but cannot be written.
        EXPECT_TRUE(result == kConverted || result == kSourceUnreadable ||
                    result == kTargetNotWritten)
            << damage << ": converter result " << result;
        const testing::Conversion read = readByTheCommandLine(bytes);
        if (read.result == testing::Result::Converted) {
            // A conversion that reports success must also leave a JPEG with both of its end
            // markers.
            EXPECT_TRUE(wholeJpeg(read.jpeg)) << damage << ": the command line's JPEG";
        }
        // The files are named variant0 to variant109, numbered in the order damaged() returns
        // them.
        variants.push_back("variant" + std::to_string(variants.size()));
        put(folder / variants.back(), bytes);
    }
    // The same damage through kelmora-convert, confined as it runs and unconfined.
    testing::expectTheSameEndsConfinedAndNot(folder, variants);
    // The source, the target and all the variant files go together with the folder.
    fs::remove_all(folder);
}

// The sample's name becomes the test's name, for example Samples/DamagedInputs.Ppm.
INSTANTIATE_TEST_SUITE_P(Samples, DamagedInputs, ::testing::ValuesIn(kSamples),
                         [](const auto& info) { return info.param.name; });

} // namespace
} // namespace kelmora
