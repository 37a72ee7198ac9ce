// SPDX-License-Identifier: MIT
// The converter over the third-party conformance images, when the corpus is present: every file
// ends in 1 or -3; the files within the readers' scope convert, and their JPEG looks like an
// independent decode of the source (ImageMagick's); the corpus's expected failures give -3.
#include "convert/convert_image_file.h"
#include "imaging/canvas_decoders.h"
#include "tests/support/jpeg_frame.h"
#include "tests/support/peer_corpus.h"
#include "tests/support/temporary_folder.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

namespace kelmora {
namespace {

namespace fs = std::filesystem;

const fs::path& kCorpus = testing::kPeerCorpus;

// A column of one of the corpus's tables, by the file's path inside the corpus.
std::map<std::string, std::string> corpusTable(const char* name) {
    std::map<std::string, std::string> rows;
    std::ifstream in(kCorpus / name);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t tab = line.find('\t');
        if (!line.empty() && line[0] != '#' && tab != std::string::npos) {
            const std::size_t next = line.find('\t', tab + 1);
            rows[line.substr(0, tab)] = line.substr(tab + 1, next - tab - 1);
        }
    }
    return rows;
}

// The number after `key=` in a header description, or -1.
int headerField(const std::string& header, const std::string& key) {
    std::smatch match;
    const std::regex pattern("(^| )" + key + "=(-?[0-9]+)");
    return std::regex_search(header, match, pattern) ? std::stoi(match[2]) : -1;
}

std::uint32_t bigEndian32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
           std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
}

// A PNG whose colours the reader corrects for a 2.2 display: not a palette, and a gAMA chunk
// more than 5% away from 1 / 2.2.
bool pngGammaCorrected(const std::vector<std::uint8_t>& bytes) {
    constexpr std::uint8_t kPalette = 3;
    if (bytes.size() < 33 || bytes[25] == kPalette) {
        return false;
    }
    for (std::size_t at = 8; at + 12 <= bytes.size();) {
        const std::uint32_t length = bigEndian32(bytes, at);
        if (std::equal(bytes.begin() + static_cast<long>(at) + 4,
                       bytes.begin() + static_cast<long>(at) + 8, "gAMA") &&
            length == 4 && at + 12 <= bytes.size()) {
            return std::abs(bigEndian32(bytes, at + 8) / 100000.0 * 2.2 - 1.0) > 0.05;
        }
        at += 12 + std::size_t{length};
    }
    return false;
}

// The first value of each tag of a TIFF's first directory (short and long values only).
std::map<int, std::uint32_t> tiffTags(const std::vector<std::uint8_t>& bytes) {
    std::map<int, std::uint32_t> tags;
    if (bytes.size() < 8 || (bytes[0] != 'I' && bytes[0] != 'M')) {
        return tags;
    }
    const bool little = bytes[0] == 'I';
    auto read = [&](std::size_t at, int size) {
        std::uint32_t value = 0;
        for (int i = 0; i < size; ++i) {
            const std::uint32_t byte =
                bytes[at + static_cast<std::size_t>(little ? i : size - 1 - i)];
            value |= byte << (8 * i);
        }
        return value;
    };
    const std::size_t directory = read(4, 4);
    if (directory + 2 > bytes.size()) {
        return tags;
    }
    const std::uint32_t count = read(directory, 2);
    for (std::uint32_t i = 0; i < count && directory + 2 + 12 * (i + 1) <= bytes.size(); ++i) {
        const std::size_t entry = directory + 2 + 12 * std::size_t{i};
        const std::uint32_t type = read(entry + 2, 2);
        const int size = type == 3 ? 2 : 4;
        // Values that do not fit the entry's four bytes stand at an offset.
        std::size_t at = entry + 8;
        if (read(entry + 4, 4) * static_cast<std::uint32_t>(size) > 4) {
            at = read(entry + 8, 4);
        }
        if ((type == 3 || type == 4) && at + 4 <= bytes.size()) {
            tags[static_cast<int>(read(entry, 2))] = read(at, size);
        }
    }
    return tags;
}

// A TIFF whose samples ImageMagick and libtiff's reading take alike: grey, RGB or a palette,
// unsigned, of 1 to 16 bits, without extra samples, stored top row first. The two differ on the
// rest: CIE Lab and CMYK conversions, orientation, premultiplied alpha, and grey of 2 or 4 bits
// stored white-is-zero, which ImageMagick 6 shows inverted.
bool tiffComparable(const fs::path& file) {
    const std::map<int, std::uint32_t> tags = tiffTags(testing::contentOf(file));
    auto tag = [&](int number, std::uint32_t absent) {
        const auto found = tags.find(number);
        return found != tags.end() ? found->second : absent;
    };
    constexpr int kBitsPerSample = 258, kPhotometric = 262, kOrientation = 274, kExtraSamples = 338,
                  kSampleFormat = 339;
    constexpr std::uint32_t kWhiteIsZero = 0, kBlackIsZero = 1, kPalette = 3;
    const std::uint32_t photometric = tag(kPhotometric, 99);
    const std::uint32_t bits = tag(kBitsPerSample, 1);
    const bool samplesAlike =
        photometric == kWhiteIsZero
            ? bits == 1
            : photometric >= kBlackIsZero && photometric <= kPalette &&
                  (bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16);
    return samplesAlike && tag(kOrientation, 1) == 1 && tag(kExtraSamples, 0) == 0 &&
           tag(kSampleFormat, 1) == 1;
}

// TIFF kinds that libtiff's RGBA reading does not take, though ImageMagick reads them.
const char* const kTiffBeyondRgbaReading[] = {
    "rgb32f_bw.tiff",
    "rgb32f_color.tiff",
    "ycbcr_lzw_broken.tif",
    "12bit.cropped.tif",
    "16_bit_binary_pgm.tiff",
    "hopper_unknown_pixel_mode.tif",
    "tiff_strip_cmyk_16l_jpeg.tif",
    "test_float64_predictor2_be_lzw.tif",
    "test_float64_predictor2_le_lzw.tif",
};

struct Format {
    const char* folder;
    // Whether the readers must take a file: its header description, the stock decoder's verdict.
    bool (*inScope)(const fs::path& file, const std::string& header, const std::string& baseline);
    // How ImageMagick is to show the samples as the reader takes them: what is kept of
    // transparency, and gamma-1.0 pictures left as stored instead of turned into sRGB.
    const char* referenceOptions;
    // Whether the reader and the reference decode are meant to agree on a file's pixels.
    bool (*comparable)(const fs::path& file);
};

bool isBadFolder(const fs::path& file) {
    const std::string path = file.generic_string();
    return path.find("/b/") != std::string::npos || path.find("_bad") != std::string::npos;
}

const Format kFormats[] = {
    {"bmp",
     [](const fs::path& file, const std::string& header, const std::string& baseline) {
         return baseline == "OK" && !isBadFolder(file) && headerField(header, "bpp") == 24 &&
                headerField(header, "compression") == 0;
     },
     "-alpha off", [](const fs::path&) { return true; }},
    {"png",
     [](const fs::path&, const std::string& header, const std::string& baseline) {
         const int depth = headerField(header, "bitdepth");
         return baseline == "OK" && depth > 0 && depth <= 8;
     },
     "-set colorspace sRGB -alpha off",
     // corrected for a 2.2 display, which the reference is not
     [](const fs::path& file) { return !pngGammaCorrected(testing::contentOf(file)); }},
    {"jpeg",
     [](const fs::path& file, const std::string&, const std::string& baseline) {
         const int components = testing::jpegComponents(testing::contentOf(file));
         return baseline != "FAIL" && (components == 1 || components == 3);
     },
     "-alpha off", [](const fs::path&) { return true; }},
    {"tiff",
     [](const fs::path& file, const std::string&, const std::string& baseline) {
         for (const char* name : kTiffBeyondRgbaReading) {
             if (file.filename() == name) {
                 return false;
             }
         }
         return baseline == "OK";
     },
     "-alpha off", tiffComparable},
    {"pcx",
     [](const fs::path&, const std::string& header, const std::string& baseline) {
         const int planes = headerField(header, "planes");
         return baseline == "OK" && headerField(header, "bpp") == 8 && (planes == 1 || planes == 3);
     },
     "-alpha off", [](const fs::path&) { return true; }},
};

// The reference JPEG: ImageMagick's decode of the source's first picture, encoded by cjpeg with
// the program's settings. The converter's encoder is cjpeg's to the byte, so any difference
// between the two comes from reading the source.
imaging::Outcome<imaging::Picture> referenceJpeg(const fs::path& file, const char* options,
                                                 const fs::path& scratch) {
    const std::string command = "convert '" + file.string() + "[0]' " + options +
                                " -depth 8 ppm:- 2>/dev/null | cjpeg -quality 75 " +
                                "-optimize -outfile '" + scratch.string() + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) {
        return imaging::failed("ImageMagick or cjpeg made no reference");
    }
    return imaging::decodeCanvasPicture(testing::contentOf(scratch));
}

// The mean difference per channel between two decoded pictures of the same size.
double meanDifference(const imaging::Picture& a, const imaging::Picture& b) {
    double sum = 0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            for (int shift : {16, 8, 0}) {
                sum += std::abs(static_cast<int>(a.row(y)[x] >> shift & 0xFF) -
                                static_cast<int>(b.row(y)[x] >> shift & 0xFF));
            }
        }
    }
    return sum / (3.0 * a.width * a.height);
}

// Readers that agree with the reference decode differ by rounding at most: 16-bit samples and
// colour maps are cut to 8 bits by libtiff and rounded by ImageMagick. A wrong channel order, a
// flipped picture or a shifted row differs by tens.
constexpr double kMostMeanDifference = 2.5;

class ConvertPeerCorpus : public ::testing::TestWithParam<Format> {
protected:
    void SetUp() override {
        if (!testing::peerCorpusPresent()) {
            GTEST_SKIP() << "no peer corpus at " << kCorpus;
        }
        const std::string stem =
            "kelmora-corpus-" + std::to_string(::getpid()) + "-" + GetParam().folder;
        target_ = fs::temp_directory_path() / (stem + ".jpg");
        scratch_ = fs::temp_directory_path() / (stem + "-reference.jpg");
    }
    void TearDown() override {
        fs::remove(target_);
        fs::remove(scratch_);
    }

    fs::path target_;
    fs::path scratch_;
};

TEST_P(ConvertPeerCorpus, InScopeFilesConvertLikeAnIndependentDecodeAndNothingElseComesBack) {
    const auto headers = corpusTable("HEADERS.tsv");
    const auto baselines = corpusTable("BASELINE-imagemagick6.tsv");
    int inScope = 0;
    int compared = 0;
    for (const auto& entry : fs::recursive_directory_iterator(kCorpus / GetParam().folder)) {
        if (!entry.is_regular_file() || entry.path().parent_path().filename() == "html") {
            continue;
        }
        const fs::path& file = entry.path();
        const std::string relative = fs::relative(file, kCorpus).generic_string();
        const auto header = headers.find(relative);
        const auto baseline = baselines.find(relative);
        const bool expected =
            GetParam().inScope(file, header != headers.end() ? header->second : "",
                               baseline != baselines.end() ? baseline->second : "");
        const int result = ConvertImageFile(file.c_str(), target_.c_str(), 0, 75, 1, 0);
        EXPECT_TRUE(result == kConverted || result == kSourceUnreadable)
            << relative << ": " << result;
        if (!expected) {
            continue;
        }
        ++inScope;
        ASSERT_EQ(result, kConverted) << relative;
        if (!GetParam().comparable(file)) {
            continue;
        }
        const auto jpeg = imaging::decodeCanvasPicture(testing::contentOf(target_));
        ASSERT_TRUE(jpeg.ready()) << relative;
        const auto reference = referenceJpeg(file, GetParam().referenceOptions, scratch_);
        ASSERT_TRUE(reference.ready()) << relative;
        ASSERT_EQ(reference->width, jpeg->width) << relative;
        ASSERT_EQ(reference->height, jpeg->height) << relative;
        EXPECT_LE(meanDifference(*jpeg, *reference), kMostMeanDifference) << relative;
        ++compared;
    }
    EXPECT_GT(inScope, 0);
    EXPECT_GT(compared, inScope / 2);
}

INSTANTIATE_TEST_SUITE_P(Formats, ConvertPeerCorpus, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.folder); });

TEST(ConvertPeerCorpusFailures, ExpectedFailuresGiveMinusThree) {
    if (!testing::peerCorpusPresent()) {
        GTEST_SKIP() << "no peer corpus at " << kCorpus;
    }
    std::vector<fs::path> expected;
    for (const char* folder : {"bmp/image-rs_bad", "png/libpng_testpngs/crashers"}) {
        for (const auto& entry : fs::directory_iterator(kCorpus / folder)) {
            // Empty ancillary chunks break no rule: this one is a picture.
            if (entry.path().filename() != "empty_ancillary_chunks.png") {
                expected.push_back(entry.path());
            }
        }
    }
    const fs::path pngsuite = kCorpus / "png/pngsuite_via_image-png";
    for (const auto& entry : fs::directory_iterator(pngsuite)) {
        if (entry.path().filename().string().starts_with("x")) {
            expected.push_back(entry.path());
        }
    }
    for (const char* name :
         {"pcx/pillow/01r_00.pcx", "pcx/pillow/ossfuzz-4836216264589312.pcx",
          "pcx/pillow/pcx_overrun.bin", "pcx/pillow/pcx_overrun2.bin", "pcx/pillow/p_4_planes.pcx",
          "png/pillow_bad/pngtest_bad.png.bin", "jpeg/libjpeg-turbo/monkey12.jpg",
          "tiff/pillow/oom-225817ca0f8c663be7ab4b9e717b02c661e66834.tif"}) {
        expected.push_back(kCorpus / name);
    }
    ASSERT_GE(expected.size(), 50u);
    const fs::path target = fs::temp_directory_path() /
                            ("kelmora-corpus-failures-" + std::to_string(::getpid()) + ".jpg");
    for (const fs::path& file : expected) {
        ASSERT_TRUE(fs::exists(file)) << file;
        EXPECT_EQ(ConvertImageFile(file.c_str(), target.c_str(), 0, 75, 1, 0), kSourceUnreadable)
            << file;
    }
    fs::remove(target);
}

} // namespace
} // namespace kelmora
