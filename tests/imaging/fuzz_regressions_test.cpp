// SPDX-License-Identifier: MIT
// Every input a fuzzer ever broke something with, replayed through the decoder or reader whose
// target found it, under every request that target makes, through ConvertImageFile and through
// the command line's reading: each must end in the same result as when it was kept, not a crash
// or an exhausted machine (ASan checks the rest); and through kelmora-convert, confined, as
// unconfined.
#include "convert/conversion.h"
#include "convert/convert_image_file.h"
#include "convert/readers/reader_table.h"
#include "fuzz/canvas_requests.h"
#include "imaging/canvas_decoders.h"
#include "tests/support/confined_replay.h"
#include "tests/support/decode_checks.h"
#include "tests/support/temporary_folder.h"

#include <algorithm>
#include <cctype>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <unistd.h>

namespace kelmora {
namespace {

using testing::contentOf;

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The fuzz target that found the input: a canvas decoder, a converter reader, or nothing but
// ConvertImageFile itself.
struct Target {
    imaging::Outcome<imaging::Picture> (*canvas)(std::span<const std::uint8_t>,
                                                 const imaging::DecodeRequest&) = nullptr;
    convert::Accept reader = nullptr;
};

struct Finding {
    const char* file;
    Target target;
    // The target's own answer: its reason for refusing, or "" where it takes the input.
    const char* targetReason;
    // ConvertImageFile's code, and the conversion core's reason ("" when converted).
    int code;
    const char* reason;
    // The reason when read as the command line reads (every reader, metadata kept), where it
    // differs from ConvertImageFile's.
    const char* commandLineReason = nullptr;
};

const Target kCanvasBmp{.canvas = &imaging::decodeBmp};
const Target kCanvasGif{.canvas = &imaging::decodeGif};
const Target kConvertFile{};
const Target kConvertCommandLine{};
const Target kConvertJpeg{.reader = &convert::acceptJpeg};
const Target kConvertPng{.reader = &convert::acceptPng};
const Target kConvertPngOf16Bits{.reader = &convert::acceptPngOf16Bits};
const Target kConvertTiff{.reader = &convert::acceptTiff};
const Target kConvertHeif{.reader = &convert::acceptHeif};
const Target kConvertBmpOfOtherDepths{.reader = &convert::acceptBmpOfOtherDepths};

constexpr const char* kNoReader = "no reader knows this format";
constexpr const char* kTiffTooShort = "TIFF too short for the picture it claims";
constexpr const char* kHeifUndecodable = "HEIF picture cannot be decoded";
constexpr const char* kPngChunks = "PNG chunks before the image data unreadable";
constexpr const char* kJpegOverTheCaps =
    "JPEG larger than the picture caps (65,535 pixels a side, 268,435,456 in all)";
// Taller than the 65,500 rows a JPEG can hold: read, but refused before encoding (the source's
// refusal, which ConvertImageFile has always reported as the target's).
constexpr const char* kTooTall = "wider or higher than 65,500 pixels, the most a JPEG holds";

const Finding kFindings[] = {
    {"canvas_bmp-timeout-huge-claim.bmp", kCanvasBmp, "BMP rows run past the end of the data",
     kSourceUnreadable, kNoReader, "BMP too short for the picture it claims"},
    {"canvas_gif-timeout-huge-screen.gif", kCanvasGif, "", kSourceUnreadable, kNoReader,
     "GIF too short for the picture it claims"},
    {"convert_file-slow-deflate-266-bytes-900-rows.tif", kConvertFile, "", kSourceUnreadable,
     kTiffTooShort},
    {"convert_file-slow-group4-4677-rows-b.tif", kConvertFile, "", kConverted, ""},
    {"convert_file-slow-group4-4677-rows-c.tif", kConvertFile, "", kConverted, ""},
    {"convert_heif-slow-grid-canvas-of-gigabytes-b.heic", kConvertHeif, kHeifUndecodable,
     kSourceUnreadable, kNoReader, kHeifUndecodable},
    {"convert_heif-timeout-grid-canvas-of-a-gigabyte-within-the-caps.heic", kConvertHeif,
     kHeifUndecodable, kSourceUnreadable, kNoReader, kHeifUndecodable},
    {"convert_heif-timeout-grid-canvas-of-gigabytes.heic", kConvertHeif, kHeifUndecodable,
     kSourceUnreadable, kNoReader, kHeifUndecodable},
    {"convert_heif-leak-in-libdav1d.avif", kConvertHeif, "HEIF picture cannot be decoded",
     kSourceUnreadable, kNoReader, "HEIF picture cannot be decoded"},
    {"convert_jpeg-oom-progressive.jpg", kConvertJpeg, kJpegOverTheCaps, kSourceUnreadable,
     kJpegOverTheCaps},
    {"convert_png-timeout-huge-exif.png", kConvertPng, kPngChunks, kSourceUnreadable, kPngChunks},
    {"convert_png-timeout-huge-itxt.png", kConvertPng, kPngChunks, kSourceUnreadable, kPngChunks},
    {"convert_tiff-segv-in-banded-rgba-read", kConvertTiff, "", kConverted, ""},
    {"convert_tiff-slow-group3-65535-rows-a.tif", kConvertTiff, "", kTargetNotWritten, kTooTall},
    {"convert_tiff-slow-group3-65535-rows-b.tif", kConvertTiff, "", kTargetNotWritten, kTooTall},
    // Damaged: converted as libtiff decodes it, the core's reason its first error.
    {"convert_tiff-slow-group4-4677-rows-1017-bytes.tif", kConvertTiff, "", kConverted,
     "TIFF: Fax4Decode: Bad code word at line 455 of strip 0 (x 526)"},
    {"convert_tiff-slow-wide-deflate-strips.tif", kConvertTiff, kTiffTooShort, kSourceUnreadable,
     kTiffTooShort},
    {"convert_png_of_16_bits-slow-exif-claiming-1-gib.png", kConvertPngOf16Bits, kPngChunks,
     kSourceUnreadable, kPngChunks},
    {"convert_command_line-slow-group4-4677-rows.tif", kConvertCommandLine, "", kConverted, ""},
    {"convert_tiff-timeout-wide-deflate-strips.tif", kConvertTiff, kTiffTooShort, kSourceUnreadable,
     kTiffTooShort},
    // 8 KB of RLE4 for 2554 x 18803 pixels, cut short after a few rows: the whole picture was
    // zeroed before the first code was read.
    {"convert_bmp_of_other_depths-slow-rle4-48-megapixels-cut-short.bmp", kConvertBmpOfOtherDepths,
     "BMP RLE data cut short", kSourceUnreadable, kNoReader, "BMP RLE data cut short"},
};

// The reader's answer as its fuzz target asks for it, every row read where it takes the file.
std::string readerAnswer(convert::Accept accept, const fs::path& file) {
    std::FILE* stream = std::fopen(file.c_str(), "rb");
    if (stream == nullptr) {
        return "cannot open the input";
    }
    convert::SourceFile source{stream,
                               fs::file_size(file),
                               {.metadata = true, .alpha = true, .thumbnailBox = {}, .threads = 0}};
    const convert::Reader reader = convert::readerOf(accept, convert::Decoding::OnCallersThread);
    std::string answer;
    if (auto accepted = convert::acceptWith(reader, source)) {
        auto& rows = **accepted;
        std::vector<std::uint8_t> row(static_cast<std::size_t>(rows.width) *
                                      convert::bytesPerPixel(rows.form));
        for (int y = 0; y < rows.height; ++y) {
            if (!rows.readRow(row)) {
                answer = "a row fails";
                break;
            }
        }
    } else {
        answer = accepted.reason();
    }
    std::fclose(stream);
    return answer;
}

class FuzzRegressions : public ::testing::TestWithParam<Finding> {};

TEST_P(FuzzRegressions, EndAsTheyDidWhenTheyWereKept) {
    const Finding& finding = GetParam();
    const fs::path file = fs::path(KELMORA_FUZZ_REGRESSIONS) / finding.file;
    ASSERT_TRUE(fs::is_regular_file(file)) << file;
    if (finding.target.canvas != nullptr) {
        const Bytes bytes = contentOf(file);
        for (const imaging::DecodeRequest& request : fuzz::kCanvasRequests) {
            const auto outcome = finding.target.canvas(bytes, request);
            EXPECT_TRUE(testing::soundOutcome(outcome, request));
            EXPECT_STREQ(outcome.reason(), finding.targetReason);
        }
    } else if (finding.target.reader != nullptr) {
        EXPECT_EQ(readerAnswer(finding.target.reader, file), finding.targetReason);
    }

    const fs::path target =
        fs::temp_directory_path() / ("kelmora-regression-" + std::to_string(::getpid()) + ".jpg");
    EXPECT_EQ(ConvertImageFile(file.c_str(), target.c_str(), 0, 75, 1, 0), finding.code);
    const int source = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(source, 0);
    convert::ReplacementSink sink(target.string());
    EXPECT_STREQ(convert::convert(source, sink, {}).reason, finding.reason);
    convert::ReplacementSink commandLineSink(target.string());
    EXPECT_STREQ(convert::convert(source, commandLineSink, {},
                                  {convert::kCommandLineReaders, true, std::nullopt, std::nullopt})
                     .reason,
                 finding.commandLineReason != nullptr ? finding.commandLineReason : finding.reason);
    ::close(source);
    fs::remove(target);
}

INSTANTIATE_TEST_SUITE_P(Findings, FuzzRegressions, ::testing::ValuesIn(kFindings),
                         [](const auto& info) {
                             std::string name = info.param.file;
                             std::ranges::replace_if(
                                 name, [](char c) { return std::isalnum(c) == 0; }, '_');
                             return name;
                         });

// A finding that is kept but not replayed would guard nothing.
TEST(FuzzRegressionFolder, HoldsOnlyReplayedFindings) {
    for (const auto& entry : fs::directory_iterator(KELMORA_FUZZ_REGRESSIONS)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(
            std::ranges::any_of(kFindings, [&](const Finding& f) { return name == f.file; }))
            << name << " is not in the table";
    }
}

// Every finding through kelmora-convert as it runs, confined, ends as it does unconfined: no
// call that a reader makes on these inputs is refused.
TEST(FuzzRegressionFolder, EndTheSameThroughTheConfinedConverter) {
    testing::TemporaryFolder folder;
    std::vector<std::string> findings;
    for (const Finding& finding : kFindings) {
        findings.push_back((fs::path(KELMORA_FUZZ_REGRESSIONS) / finding.file).string());
    }
    testing::expectTheSameEndsConfinedAndNot(folder.path(), findings);
}

} // namespace
} // namespace kelmora
