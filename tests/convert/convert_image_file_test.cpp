// SPDX-License-Identifier: MIT
// ConvertImageFile on real files: result codes, every reader, the writer's two modes.
#include "convert/convert_image_file.h"
#include "convert/readers/reader_table.h"
#include "imaging/canvas_decoders.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/jpeg_frame.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/peer_corpus.h"
#include "tests/support/temporary_folder.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::contentOf;
using testing::Rgb;

class Convert : public ::testing::Test {
protected:
    // Runs before each test: the fixture, and with it its temporary folder, is made anew for every
    // test, so no test sees another test's files.
    void SetUp() override { ASSERT_TRUE(folder_.isValid()); }

    std::string path(const std::string& name) const { return folder_.path(name); }
    std::string put(const std::string& name, const Bytes& bytes) const {
        return folder_.put(name, bytes);
    }
    // Its defaults (colour, quality 75, optimisation on, no smoothing) are the same settings as
    // the "program" row of the cjpeg table at the end.
    static int convert(const std::string& source, const std::string& target, int grayscale = 0,
                       int quality = 75, int optimize = 1, int smoothing = 0) {
        return ConvertImageFile(source.c_str(), target.c_str(), grayscale, quality, optimize,
                                smoothing);
    }
    // The JPEG's size and its pixel at (x, y), decoded.
    static imaging::Picture decoded(const std::string& file) {
        // Decodes the written bytes back into pixels, so the checks look at the image and not at
        // the encoder's exact output.
        const auto picture = imaging::decodeCanvasPicture(contentOf(file));
        EXPECT_TRUE(picture.ready()) << file << " is not a JPEG: " << picture.reason();
        // When decoding fails, the EXPECT above records the failure and an empty Picture is
        // returned, so the caller keeps running and its size checks fail on their own.
        return picture ? *picture : imaging::Picture{};
    }
    static int componentsOf(const std::string& file) {
        return testing::jpegComponents(contentOf(file));
    }
    // The pixel is packed as alpha, red, green, blue from the high byte down. Red is bits 16 to
    // 23, green 8 to 15 and blue 0 to 7. The tolerance allows for JPEG's lossy rounding.
    static void expectNear(std::uint32_t argb, Rgb expected, int tolerance = 3) {
        EXPECT_NEAR(static_cast<int>(argb >> 16 & 0xFF), expected.r, tolerance);
        EXPECT_NEAR(static_cast<int>(argb >> 8 & 0xFF), expected.g, tolerance);
        EXPECT_NEAR(static_cast<int>(argb & 0xFF), expected.b, tolerance);
    }
    // Every pixel is the one colour, 16 by 16 unless a size is given.
    static Bytes solidBmp(Rgb colour, int w = 16, int h = 16) {
        return testing::bmp24(w, h, [colour](int, int) { return colour; });
    }

    testing::TemporaryFolder folder_;
};

TEST_F(Convert, TheSavedBitmapBecomesAColourJpegOfTheSameSize) {
    // A non-ASCII name with an upper-case extension checks that paths are passed through as given.
    // Red follows x (0 to 139) and green follows y (0 to 223), so both fit in a byte.
    const std::string source =
        put("你的图片.BMP", testing::bmp24(140, 224, [](int x, int y) {
                return Rgb{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 90};
            }));
    ASSERT_EQ(convert(source, path("你的图片.jpg")), kConverted);
    const imaging::Picture jpeg = decoded(path("你的图片.jpg"));
    EXPECT_EQ(jpeg.width, 140);
    EXPECT_EQ(jpeg.height, 224);
    EXPECT_EQ(componentsOf(path("你的图片.jpg")), 3);
    // Row 100 is y = 100 and index 70 is x = 70, so the gradient puts {70, 100, 90} there. The
    // tolerance is 4 rather than the default 3.
    expectNear(jpeg.row(100)[70], {70, 100, 90}, 4);
}

TEST_F(Convert, AMissingSourceTouchesNoTarget) {
    // The target must not be created when the source is absent.
    EXPECT_EQ(convert(path("missing.bmp"), path("out.jpg")), kSourceMissing);
    EXPECT_FALSE(fs::exists(path("out.jpg")));
}

// A null name means the test puts in a valid path, so each row varies only the argument it is
// testing.
struct ArgumentCase {
    const char* source;
    const char* target;
    int quality;
    int smoothing;
};

class InvalidArguments : public Convert, public ::testing::WithParamInterface<ArgumentCase> {};

TEST_P(InvalidArguments, GiveMinusSevenEvenWhenTheSourceExists) {
    const std::string source = put("in.bmp", solidBmp({1, 2, 3}));
    const ArgumentCase& c = GetParam();
    // The source exists and holds a valid bitmap, so any refusal comes from the arguments alone.
    const std::string sourceName = c.source == nullptr ? source : c.source;
    const std::string targetName = c.target == nullptr ? path("out.jpg") : c.target;
    EXPECT_EQ(
        ConvertImageFile(sourceName.c_str(), targetName.c_str(), 0, c.quality, 1, c.smoothing),
        kInvalidArguments);
    // A refused call leaves no output file behind.
    EXPECT_FALSE(fs::exists(path("out.jpg")));
}

// Quality 0 and 101, smoothing -1 and 101, and empty source or target names are each refused.
// Elsewhere, qualities from 5 to 100 and smoothings of 0 and 10 convert.
INSTANTIATE_TEST_SUITE_P(Table, InvalidArguments,
                         ::testing::Values(ArgumentCase{nullptr, nullptr, 0, 0},
                                           ArgumentCase{nullptr, nullptr, 101, 0},
                                           ArgumentCase{nullptr, nullptr, 75, -1},
                                           ArgumentCase{nullptr, nullptr, 75, 101},
                                           ArgumentCase{"", nullptr, 75, 0},
                                           ArgumentCase{nullptr, "", 75, 0}));

TEST_F(Convert, SourcesThatNoReaderTakesGiveMinusThreeAndLeaveTheTarget) {
    fs::create_directory(path("folder"));
    Bytes truncated = solidBmp({9, 9, 9}, 64, 64);
    // Half of a 64 by 64 bitmap: the header is whole but the pixel data stops partway.
    truncated.resize(truncated.size() / 2);
    // Wider than a JPEG can be, and cut short: the source's failure, not the encoder's.
    Bytes wideTruncated = solidBmp({9, 9, 9}, 65510, 2);
    // Each padded row is 196,532 bytes, because 65510 × 3 = 196,530 is rounded up to a multiple of
    // 4. Removing 196,530 bytes leaves the first row whole and only 2 bytes of the second.
    wideTruncated.resize(wideTruncated.size() - 3 * 65510);
    // Every pixel is there, but the last row's padding is not: the file still ends too soon.
    Bytes paddingCut = solidBmp({9, 9, 9}, 5, 4);
    // A 5-pixel row holds 15 bytes and is padded to 16. Dropping the final byte removes only the
    // last row's padding.
    paddingCut.pop_back();
    // The 8-bit indexed bitmap, the 32-bit bitmap and the 16-bit grey PNG are all formats that no
    // reader takes. A folder, cut-short files and plain text follow.
    const std::string sources[] = {
        put("eight.bmp", testing::bmpIndexed(8, 8, 8, {{1, 2, 3}}, [](int, int) { return 0; })),
        put("thirtytwo.bmp", testing::bmp32(8, 8,
                                            [](int, int) {
                                                return Rgb{1, 2, 3};
                                            })),
        put("sixteen.png", testing::pngGrey16(8, 8)),
        path("folder"),
        put("truncated.bmp", truncated),
        put("wide-truncated.bmp", wideTruncated),
        put("padding-cut.bmp", paddingCut),
        put("text.txt", {'p', 'l', 'a', 'i', 'n'}),
    };
    // The target starts with known contents, so the loop can show that a refused source leaves an
    // existing target untouched.
    const std::string target = put("target.jpg", {'o', 'l', 'd'});
    for (const std::string& source : sources) {
        EXPECT_EQ(convert(source, target), kSourceUnreadable) << source;
        EXPECT_EQ(contentOf(target), (Bytes{'o', 'l', 'd'})) << source;
    }
    // Reading comes first: a broken source is -3 even where no target could be written.
    EXPECT_EQ(convert(path("truncated.bmp"), path("nowhere/out.jpg")), kSourceUnreadable);
}

TEST_F(Convert, AncillaryChunksClaimingAGigabyteAreSkippedWithoutTakingStorage) {
    std::vector<std::string> sources;
    for (const char* chunk : {"iTXt", "pCAL", "sCAL"}) {
        // A 1x1 paletted picture whose chunk claims 0x3FFFFFFF bytes, then the file ends.
        Bytes png = {0x89, 'P',  'N',  'G',  0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D,
                     'I',  'H',  'D',  'R',  0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01,
                     0x01, 0x03, 0x00, 0x00, 0x00, 0x25, 0xDB, 0x56, 0xCA, 0x3F, 0xFF, 0xFF,
                     0xFF, 0,    0,    0,    0,    0x29, 0xD5, 0x83, 0x80, 0x00, 0x00, 0x00,
                     0x00, 'I',  'E',  'N',  'D',  0xAE, 0x42, 0x60, 0x82};
        // The four bytes at offset 37 are replaced by each chunk's name in turn. Everything else
        // in the file stays the same.
        std::copy(chunk, chunk + 4, png.begin() + 37);
        sources.push_back(put(std::string("huge_") + chunk + ".png", png));
    }
    // Runs in a child process, so the peak resident size it measures covers only these three
    // conversions.
    EXPECT_EXIT(
        {
            int unread = 0;
            rusage before{};
            getrusage(RUSAGE_SELF, &before);
            for (const std::string& source : sources) {
                // Counts the sources that are refused as unreadable. All three must be refused.
                unread += convert(source, path("out.jpg")) == kSourceUnreadable ? 1 : 0;
            }
            rusage after{};
            getrusage(RUSAGE_SELF, &after);
            const long grownKilobytes = after.ru_maxrss - before.ru_maxrss;
            std::exit(unread == 3 && grownKilobytes < 64 * 1024 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(Convert, ATargetWhoseFolderIsMissingGivesMinusFourAndCreatesNothing) {
    const std::string source = put("in.bmp", solidBmp({5, 6, 7}));
    // The target's folder does not exist, but the source is a valid bitmap.
    EXPECT_EQ(convert(source, path("nowhere/out.jpg")), kTargetNotWritten);
    // The converter must not create the missing folder.
    EXPECT_FALSE(fs::exists(path("nowhere")));
}

// Neither side waits on a FIFO without a partner; what is not a regular file is refused.
TEST_F(Convert, SourcesAndTargetsThatAreNotRegularFilesAreRefusedAtOnce) {
    const std::string good = put("in.bmp", solidBmp({5, 6, 7}));
    // A FIFO with no writer: opening it for reading in the usual blocking way would wait for a
    // partner.
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0666), 0);
    // The link's target is relative, so it resolves to the FIFO inside the same folder.
    fs::create_symlink("fifo", path("link-to-fifo"));
    fs::create_directory(path("folder"));
    struct Case {
        std::string source;
        std::string target;
        int expected;
    };
    // /dev/zero is a character device that never ends. /dev/null and a folder are writable paths
    // that are still not regular files.
    const Case cases[] = {
        {path("fifo"), path("out.jpg"), kSourceUnreadable},
        {path("link-to-fifo"), path("out.jpg"), kSourceUnreadable},
        {"/dev/zero", path("out.jpg"), kSourceUnreadable},
        {good, path("fifo"), kTargetNotWritten},
        {good, path("link-to-fifo"), kTargetNotWritten},
        {good, "/dev/null", kTargetNotWritten},
        {good, path("folder"), kTargetNotWritten},
    };
    // The cases run in a child, so a call that blocks can be ended without stopping the whole run.
    EXPECT_EXIT(
        {
            ::alarm(60); // a call that waits for a partner ends this child, not the whole run
            int wrong = 0;
            for (const Case& c : cases) {
                wrong += convert(c.source, c.target) != c.expected ? 1 : 0;
            }
            std::_Exit(wrong);
        },
        ::testing::ExitedWithCode(0), "");
    // None of the refused sources produced an output file.
    EXPECT_FALSE(fs::exists(path("out.jpg")));
    // symlink_status does not follow links, so this shows the FIFO itself was not replaced by a
    // regular file.
    EXPECT_EQ(fs::symlink_status(path("fifo")).type(), fs::file_type::fifo);
}

struct InPlaceCase {
    // Used only to name the generated tests.
    const char* name;
    bool sameAsSource;
};

class ConvertInPlace : public Convert, public ::testing::WithParamInterface<InPlaceCase> {};

// Where the folder takes no new file but the target itself is writable, the JPEG goes into the
// target as the whole-file writer does it; the source is read whole first even when it is the
// target.
TEST_P(ConvertInPlace, WritesTheTargetWhereNoNewFileCanBeMadeBesideIt) {
    const std::string source = put("in.bmp", solidBmp({200, 100, 50}));
    // In the second case the target is the bitmap itself, so the converter must read the source
    // whole before writing over it.
    const std::string target = GetParam().sameAsSource ? source : put("out.jpg", {'o', 'l', 'd'});
    ASSERT_TRUE(testing::closeFolderToNewFiles(folder_.path(), {source, target}));
    GTEST_FLAG_SET(death_test_style, "fast"); // the child must write this test's own folder
    EXPECT_EXIT(
        {
            if (!testing::becomeOrdinaryUser()) {
                std::_Exit(2);
            }
            std::_Exit(convert(source, target) == kConverted ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // Gives the owner full rights on the folder again, so the parent can read the target and list
    // the folder below.
    fs::permissions(folder_.path(), fs::perms::owner_all, fs::perm_options::add);
    const Bytes written = contentOf(target);
    ASSERT_GE(written.size(), 2u);
    // Every JPEG begins with the start-of-image marker FF D8.
    EXPECT_EQ(written[0], 0xFF);
    EXPECT_EQ(written[1], 0xD8);
    const imaging::Picture jpeg = decoded(target);
    ASSERT_EQ(jpeg.width, 16);
    expectNear(jpeg.row(8)[8], {200, 100, 50});
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_.path())) {
        names.push_back(entry.path().filename().string());
    }
    // The folder holds only the files that were put there: one when the target is the source, two
    // otherwise. No temporary file is left behind.
    EXPECT_EQ(names.size(), GetParam().sameAsSource ? 1u : 2u);
}

INSTANTIATE_TEST_SUITE_P(Table, ConvertInPlace,
                         ::testing::Values(InPlaceCase{"separate_target", false},
                                           InPlaceCase{"target_is_the_source", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Convert, SamePathAsSourceAndTargetIsReadWholeThenReplaced) {
    const std::string file = put("same.bmp", solidBmp({200, 100, 50}));
    // The same path serves as source and target, with write rights on the folder left in place.
    EXPECT_EQ(convert(file, file), kConverted);
    const Bytes jpeg = contentOf(file);
    ASSERT_GE(jpeg.size(), 2u);
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    expectNear(decoded(file).row(8)[8], {200, 100, 50});
}

TEST_F(Convert, TheTargetIsAJpegWhateverItsExtension) {
    const std::string source = put("in.bmp", solidBmp({5, 6, 7}));
    // The .bmp and .png extensions are ignored; the output is still a JPEG.
    for (const char* name : {"out.bmp", "out.png"}) {
        ASSERT_EQ(convert(source, path(name)), kConverted);
        const Bytes bytes = contentOf(path(name));
        EXPECT_EQ(bytes[0], 0xFF) << name;
        EXPECT_EQ(bytes[1], 0xD8) << name;
    }
}

TEST_F(Convert, EveryReaderGivesItsPicture) {
    // Four 8 by 8 quadrants: red top-left, green top-right, blue bottom-left, near-white
    // bottom-right. The value is 250 rather than 255 so that overshoot above the true value can
    // still be seen.
    const auto quadrant = [](int x, int y) {
        return y < 8 ? (x < 8 ? Rgb{250, 0, 0} : Rgb{0, 250, 0})
                     : (x < 8 ? Rgb{0, 0, 250} : Rgb{250, 250, 250});
    };
    ASSERT_TRUE(testing::writeTiff(path("lzw.tif").c_str(), 16, 16, quadrant));
    // The same picture, written with the extra flag set, goes through the second TIFF path named
    // below.
    ASSERT_TRUE(testing::writeTiff(path("planar.tif").c_str(), 16, 16, quadrant, true));
    const std::string sources[] = {
        put("in.jpg", testing::jpeg(16, 16, 3, quadrant, 100)),
        put("in.bmp", testing::bmp24(16, 16, quadrant)),
        put("top-down.bmp", testing::bmp24(16, 16, quadrant, true)),
        path("lzw.tif"),    // streamed scanline by scanline
        path("planar.tif"), // through the whole-picture RGBA reading
        put("in.png", testing::pngRgba(16, 16, quadrant, [](int, int) { return 255; })),
        put("palette.png",
            testing::pngPalette(16, 16, {{250, 0, 0}, {0, 250, 0}, {0, 0, 250}, {250, 250, 250}},
                                [](int x, int y) { return (y >= 8 ? 2 : 0) + (x >= 8 ? 1 : 0); })),
        put("in.pcx", testing::pcx24(16, 16, quadrant)),
        put("indexed.pcx",
            testing::pcx8(16, 16, {{250, 0, 0}, {0, 250, 0}, {0, 0, 250}, {250, 250, 250}},
                          [](int x, int y) { return (y >= 8 ? 2 : 0) + (x >= 8 ? 1 : 0); })),
    };
    for (const std::string& source : sources) {
        // Quality 100 keeps the JPEG loss small, so the colours can be checked with a fixed
        // tolerance.
        ASSERT_EQ(convert(source, path("out.jpg"), 0, 100), kConverted) << source;
        const imaging::Picture jpeg = decoded(path("out.jpg"));
        ASSERT_EQ(jpeg.width, 16) << source;
        ASSERT_EQ(jpeg.height, 16) << source;
        SCOPED_TRACE(source);
        // Each sample lies 2 or 3 pixels inside its quadrant, away from the edges at 8 where JPEG
        // blurs between colours. This is why a tolerance of 12 is enough.
        expectNear(jpeg.row(2)[2], {250, 0, 0}, 12);
        expectNear(jpeg.row(2)[13], {0, 250, 0}, 12);
        expectNear(jpeg.row(13)[2], {0, 0, 250}, 12);
        expectNear(jpeg.row(13)[13], {250, 250, 250}, 12);
    }
}

TEST_F(Convert, TransparentPixelsKeepTheirStoredColour) {
    const std::string source = put("clear.png", testing::pngRgba(
                                                    16, 16,
                                                    [](int, int) {
                                                        return Rgb{40, 160, 90};
                                                    },
                                                    [](int, int) { return 0; }));
    ASSERT_EQ(convert(source, path("out.jpg")), kConverted);
    expectNear(decoded(path("out.jpg")).row(8)[8], {40, 160, 90});
}

TEST_F(Convert, GreyModeWeighsColourAndIndexedPicturesAndKeepsGreyOnes) {
    struct GreyCase {
        std::string source;
        int expected;
    };
    const GreyCase cases[] = {
        {put("red.bmp", solidBmp({255, 0, 0})), (306 * 255) >> 10},
        {put("red.pcx", testing::pcx8(16, 16, {{255, 0, 0}}, [](int, int) { return 0; })),
         (306 * 255) >> 10},
        {put("mixed.bmp", solidBmp({10, 200, 30})), (306 * 10 + 601 * 200 + 117 * 30) >> 10},
        {put("grey.jpg", testing::jpeg(
                             16, 16, 1,
                             [](int, int) {
                                 return Rgb{200, 0, 0};
                             },
                             100)),
         200},
    };
    for (const GreyCase& c : cases) {
        ASSERT_EQ(convert(c.source, path("grey.jpg.out"), 1), kConverted) << c.source;
        // Grey mode writes a JPEG with a single component.
        EXPECT_EQ(componentsOf(path("grey.jpg.out")), 1) << c.source;
        const std::uint32_t pixel = decoded(path("grey.jpg.out")).row(8)[8];
        // A grey pixel decodes with equal channels, so reading the blue byte is enough.
        EXPECT_NEAR(static_cast<int>(pixel & 0xFF), c.expected, 2) << c.source;
    }
}

TEST_F(Convert, PcxDataThatEndsEarlyFails) {
    Bytes pcx = testing::pcx24(32, 32, [](int x, int y) {
        return Rgb{static_cast<std::uint8_t>(x * 8), static_cast<std::uint8_t>(y * 8), 1};
    });
    // Drops the last 40 bytes of the coded data, so the final rows cannot be decoded.
    pcx.resize(pcx.size() - 40);
    EXPECT_EQ(convert(put("short.pcx", pcx), path("out.jpg")), kSourceUnreadable);
    // An early end is a failure, not a picture padded with blanks.
    EXPECT_FALSE(fs::exists(path("out.jpg")));
}

// Coded data of several read-ahead buffers (64 KiB each), with runs, escaped bytes and plain
// bytes mixed, so that runs fall across every boundary: each row is the picture's own, exactly.
TEST_F(Convert, PcxRowsAreExactWhereverTheReadAheadEnds) {
    // Red changes with nearly every pixel and gives plain bytes. Green is the constant 0xC9 up to
    // x = 150; it gives long runs, and it is a value that PCX must escape. Blue rises by 1 every
    // five pixels from 0xBE, so it gives short runs that move past 0xC0.
    const auto pixel = [](int x, int y) {
        return Rgb{static_cast<std::uint8_t>(x * 7 + y),
                   static_cast<std::uint8_t>(x < 150 ? 0xC9 : y),
                   static_cast<std::uint8_t>(x / 5 + 0xBE)};
    };
    // A red ramp of all 256 entries. Only the indices are checked, so the colours need only be
    // distinct.
    std::vector<Rgb> palette(256);
    for (int i = 0; i < 256; ++i) {
        palette[i] = {static_cast<std::uint8_t>(i), 0, 0};
    }
    const auto index = [](int x, int y) { return (x * 3 + y) % 256; };
    struct PcxCase {
        Bytes file;
        int components;
    };
    const PcxCase cases[] = {{testing::pcx24(601, 300, pixel, true), 3},
                             {testing::pcx8(901, 400, palette, index, true), 1},
                             {testing::pcx24(601, 300, pixel), 3}};
    for (const PcxCase& c : cases) {
        // At least three 64 KiB read-ahead buffers of data, so runs cross more than one boundary.
        ASSERT_GT(c.file.size(), 3u * 65536);
        const std::string name = put("large.pcx", c.file);
        std::FILE* stream = std::fopen(name.c_str(), "rb");
        // Builds the reader's input directly from an open stream and its length, skipping
        // ConvertImageFile, so that every decoded row can be compared.
        convert::SourceFile source{stream, c.file.size(), {}};
        auto accepted = convert::acceptPcx(source);
        ASSERT_TRUE(accepted.ready()) << accepted.reason();
        auto& rows = *accepted;
        // One row holds width × components bytes: RGB triples, or one palette index per pixel.
        std::vector<std::uint8_t> row(static_cast<std::size_t>(rows->width) * c.components);
        for (int y = 0; y < rows->height; ++y) {
            ASSERT_TRUE(rows->readRow(row)) << y;
            for (int x = 0; x < rows->width; ++x) {
                if (c.components == 3) {
                    const Rgb expected = pixel(x, y);
                    ASSERT_EQ((Rgb{row[3 * x], row[3 * x + 1], row[3 * x + 2]}), expected)
                        << x << "," << y;
                } else {
                    ASSERT_EQ(row[x], index(x, y)) << x << "," << y;
                }
            }
        }
        // The row reader is released before the stream it reads is closed.
        rows.reset();
        std::fclose(stream);
    }
}

// A Photo CD image pack of the given length: its signature at 2048, zeros elsewhere.
Bytes photoCdPack(std::size_t length) {
    // Every byte outside the signature is zero.
    Bytes file(length, 0);
    // Writes the signature's 7 bytes at its fixed offset.
    std::copy_n(convert::kPhotoCdSignature, 7, file.begin() + convert::kPhotoCdSignatureAt);
    return file;
}

// Only an image pack is read as Photo CD; any other large file that no reader takes was read at
// the same places and gave a picture of noise, reported as converted.
TEST_F(Convert, OnlyAPhotoCdImagePackLongEnoughIsReadAsPhotoCd) {
    // A linear congruential sequence from seed 7. Taking the top byte of each state gives the same
    // noise on every run.
    std::uint32_t state = 7;
    Bytes noise(2 * 1048576);
    for (std::uint8_t& byte : noise) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    // One MiB of a single repeated letter.
    const std::string text(1048576, 'k');
    struct Case {
        const char* name;
        Bytes bytes;
        int code;
    };
    const Case cases[] = {
        {"text.txt", Bytes(text.begin(), text.end()), kSourceUnreadable},
        {"noise.bin", noise, kSourceUnreadable},
        {"big8.bmp", testing::bmpIndexed(1100, 1000, 8, {{1, 1, 1}}, [](int, int) { return 0; }),
         kSourceUnreadable},
        {"short.pcd", photoCdPack(convert::kPhotoCdSmallestFile - 1), kSourceUnreadable},
        {"pack.pcd", photoCdPack(convert::kPhotoCdSmallestFile), kConverted},
    };
    for (const Case& c : cases) {
        const std::string target = path(std::string(c.name) + ".jpg");
        EXPECT_EQ(convert(put(c.name, c.bytes), target), c.code) << c.name;
        // A target exists only when the code says the file was converted.
        EXPECT_EQ(fs::exists(target), c.code == kConverted) << c.name;
    }
    const imaging::Picture jpeg = decoded(path("pack.pcd.jpg"));
    // The image pack becomes a 768 by 512 picture, even though its pixel data is all zero.
    EXPECT_EQ(jpeg.width, 768);
    EXPECT_EQ(jpeg.height, 512);
    // A real image pack, of 788,480 bytes, was refused as too short before.
    if (const fs::path real = testing::kPeerCorpus / "pcd/pillow/hopper.pcd"; fs::exists(real)) {
        EXPECT_EQ(convert(real.string(), path("hopper.jpg")), kConverted);
    }
}

struct PhotoCdCase {
    std::uint8_t y, c1, c2;
    Rgb expected;
};

TEST_F(Convert, PhotoCdColoursFollowTheFormulas) {
    const PhotoCdCase cases[] = {
        {100, 156, 137, {141, 141, 141}}, // no chroma: 1.407488 Y
        {50, 200, 100, {21, 78, 160}},
        {255, 0, 255, {255, 255, 41}}, // red and green held to 255
        {0, 0, 0, {0, 154, 0}},
    };
    for (const PhotoCdCase& c : cases) {
        // In each group of 2304 bytes, Y fills the first 1536, c1 the next 384 and c2 the last
        // 384, and 1536 + 384 + 384 = 2304. The 256 groups start at 0x30000 and follow with no gap
        // between them.
        Bytes file = photoCdPack(convert::kPhotoCdSmallestFile);
        for (std::size_t group = 0; group < 256; ++group) {
            const std::size_t at = 0x30000 + group * 2304;
            std::fill_n(file.begin() + static_cast<std::ptrdiff_t>(at), 1536, c.y);
            std::fill_n(file.begin() + static_cast<std::ptrdiff_t>(at + 1536), 384, c.c1);
            std::fill_n(file.begin() + static_cast<std::ptrdiff_t>(at + 1920), 384, c.c2);
        }
        const std::string name = put("photo.pcd", file);
        std::FILE* stream = std::fopen(name.c_str(), "rb");
        convert::SourceFile source{stream, file.size(), {}};
        auto accepted = convert::acceptPhotoCd(source);
        ASSERT_TRUE(accepted.ready()) << accepted.reason();
        auto& rows = *accepted;
        std::vector<std::uint8_t> row(768 * 3);
        // Every group holds the same values, so any row will do. The loop stops after the third
        // row, and the check below reads that row.
        for (int y = 0; y < 3; ++y) {
            ASSERT_TRUE(rows->readRow(row));
        }
        // Bytes 300 to 302 are the pixel at x = 100, because there are 3 bytes per pixel.
        EXPECT_EQ((Rgb{row[300], row[301], row[302]}), c.expected)
            << int(c.y) << "," << int(c.c1) << "," << int(c.c2) << " gave " << int(row[300]) << ","
            << int(row[301]) << "," << int(row[302]);
        std::fclose(stream);
    }
}

TEST_F(Convert, EveryFileIsClosedOnEveryPath) {
    auto openFiles = [] {
        // Counts this process's open descriptors. The iterator's own descriptor is included in
        // both counts, so it cancels out.
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{});
    };
    const std::string good = put("in.bmp", solidBmp({1, 2, 3}));
    const std::string bad = put("bad.bmp", testing::bmp32(4, 4, [](int, int) { return Rgb{}; }));
    const auto before = openFiles();
    // The four calls cover success, a refused source, a missing target folder and a missing
    // source. Each must close whatever it opened.
    convert(good, path("out.jpg"));
    convert(bad, path("out.jpg"));
    convert(good, path("nowhere/out.jpg"));
    convert(path("missing"), path("out.jpg"));
    EXPECT_EQ(openFiles(), before);
}

struct CjpegCase {
    const char* name;
    int quality;
    bool optimize;
    int smoothing;
    const char* arguments;
};

class CjpegIdentity : public Convert, public ::testing::WithParamInterface<CjpegCase> {};

// For a 24-bit bitmap the output is byte for byte what libjpeg-turbo's own cjpeg writes.
TEST_P(CjpegIdentity, MatchesCjpegByteForByte) {
    const CjpegCase& c = GetParam();
    // 123 by 77 is a multiple of neither 8 nor 16, so partial blocks at the right and bottom edges
    // are encoded too.
    const std::string source = put("photo.bmp", testing::bmp24(123, 77, [](int x, int y) {
                                       return Rgb{static_cast<std::uint8_t>(x * 2 + y),
                                                  static_cast<std::uint8_t>((x * y) % 251),
                                                  static_cast<std::uint8_t>(255 - y * 3)};
                                   }));
    ASSERT_EQ(convert(source, path("ours.jpg"), 0, c.quality, c.optimize, c.smoothing), kConverted);
    // Paths are wrapped in single quotes for the shell. cjpeg must be on the PATH, or the system
    // call fails.
    const std::string command = std::string("cjpeg ") + c.arguments + " -outfile '" +
                                path("peer.jpg") + "' '" + source + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    // The comparison is of whole files, headers included.
    EXPECT_EQ(contentOf(path("ours.jpg")), contentOf(path("peer.jpg")));
}

INSTANTIATE_TEST_SUITE_P(
    Table, CjpegIdentity,
    ::testing::Values(CjpegCase{"program", 75, true, 0, "-quality 75 -optimize"},
                      CjpegCase{"standard_tables", 50, false, 0, "-quality 50"},
                      CjpegCase{"smoothed", 90, true, 10, "-quality 90 -optimize -smooth 10"},
                      CjpegCase{"low_quality_baseline", 5, true, 0,
                                "-quality 5 -baseline -optimize"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kelmora
