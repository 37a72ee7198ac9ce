// SPDX-License-Identifier: MIT
// Each converter reader says why it refuses a file: not its format (the next reader may try),
// or its format but refused for good.
#include "convert/readers/reader_table.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/jpeg_frame.h"

#include <cstdio>
#include <gtest/gtest.h>

namespace kelmora {
namespace {

using testing::Bytes;
using testing::Rgb;

// One row of the table: the reader under test, a maker of the file's bytes, and the verdict and
// reason text that reader must give; `name` also becomes the suffix of the generated test's name
// through the last argument of INSTANTIATE_TEST_SUITE_P.
struct RefusalCase {
    const char* name;
    convert::Accept reader;
    std::function<Bytes()> make;
    imaging::Verdict verdict;
    const char* reason;
};

// Takes the fixture by value, overwrites it from offset `at` with `values` and returns the copy;
// nothing checks bounds, so `at` plus the count of values must stay inside the fixture.
Bytes withBytes(Bytes bytes, std::size_t at, std::initializer_list<std::uint8_t> values) {
    std::copy(values.begin(), values.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    return bytes;
}

// Builds a real 8 x 8 three-component JPEG and hands it to the support helper with a claimed width
// and height, so the size the reader sees can be far larger than the pixels behind it.
Bytes jpegClaiming(std::uint16_t width, std::uint16_t height) {
    return testing::jpegClaiming(testing::jpeg(8, 8, 3,
                                               [](int, int) {
                                                   return Rgb{1, 2, 3};
                                               }),
                                 width, height);
}

const auto grey = [](int, int) { return Rgb{128, 128, 128}; };
// Shorthands for the two verdicts most cases expect.
constexpr auto kNotThisFormat = imaging::Verdict::NotThisFormat;
constexpr auto kFailed = imaging::Verdict::Failed;

class ReaderRefuses : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ReaderRefuses, WithItsVerdictAndReason) {
    // Each case makes fresh bytes, and they must outlive the stream opened over them below.
    const Bytes bytes = GetParam().make();
    // The stream reads the vector's own storage without copying it; the const_cast only satisfies
    // fmemopen's signature, and "rb" keeps the stream from writing.
    std::FILE* file = fmemopen(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), "rb");
    ASSERT_NE(file, nullptr);
    // The stream, its length in bytes, and an empty third member.
    convert::SourceFile source{file, bytes.size(), {}};
    const convert::Accepted accepted = GetParam().reader(source);
    EXPECT_EQ(accepted.verdict(), GetParam().verdict);
    // EXPECT_STREQ compares the reason's text, not its address.
    EXPECT_STREQ(accepted.reason(), GetParam().reason);
    // Reached even when the expectations above fail, because only the ASSERT on the handle returns
    // early.
    std::fclose(file);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReaderRefuses,
    ::testing::Values(
        RefusalCase{"bmp_beyond_the_caps", &convert::acceptBmp,
                    [] {
                        // Overwrites four bytes at offset 18 of the BMP headers, so the picture
                        // claims a size past the caps while the rest of the file stays a valid
                        // 24-bit BMP.
                        return withBytes(testing::bmp24(4, 4, grey), 18, {0, 0, 0, 0x7F});
                    },
                    imaging::Verdict::OverCaps,
                    "BMP larger than the picture caps (65,535 pixels a side, 268,435,456 in all)"},
        RefusalCase{"bmp_16_bits", &convert::acceptBmp,
                    [] { return withBytes(testing::bmp24(4, 4, grey), 28, {16}); }, kNotThisFormat,
                    "BMP other than uncompressed 24 bits"},
        RefusalCase{"png_to_the_jpeg_reader", &convert::acceptJpeg,
                    [] { return testing::pngRgb(2, 2, grey); }, kNotThisFormat,
                    "no JPEG start-of-image marker"},
        RefusalCase{"jpeg_beyond_the_caps", &convert::acceptJpeg,
                    [] { return jpegClaiming(20000, 20000); }, imaging::Verdict::OverCaps,
                    "JPEG larger than the picture caps (65,535 pixels a side, 268,435,456 in all)"},
        RefusalCase{"png_of_16_bits", &convert::acceptPng, [] { return testing::pngGrey16(2, 2); },
                    kNotThisFormat, "PNG of more than 8 bits per sample"},
        RefusalCase{"pcx_of_1_bit", &convert::acceptPcx,
                    [] { return testing::pcx1(8, 8, [](int, int) { return true; }); },
                    kNotThisFormat, "PCX of a depth other than 8 or 24 bits"},
        RefusalCase{"tiff_without_a_directory", &convert::acceptTiff,
                    [] { return Bytes{'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0}; },
                    imaging::Verdict::SignatureOnly,
                    "TIFF without a readable directory with a picture size"},
        RefusalCase{"photo_cd_without_its_signature", &convert::acceptPhotoCd,
                    [] { return Bytes(convert::kPhotoCdSmallestFile, 0); }, kNotThisFormat,
                    "no Photo CD image pack signature"},
        RefusalCase{"photo_cd_too_short", &convert::acceptPhotoCd,
                    [] {
                        // One byte below the smallest Photo CD file, but with the 7-byte signature
                        // in its place, so the signature check passes and only the length check
                        // refuses; the case before it is full-length zeros without the signature.
                        Bytes pack(convert::kPhotoCdSmallestFile - 1, 0);
                        std::copy_n(convert::kPhotoCdSignature, 7,
                                    pack.begin() + convert::kPhotoCdSignatureAt);
                        return pack;
                    },
                    kNotThisFormat, "too short for a Photo CD picture"},
        RefusalCase{"text_to_every_reader",
                    [](convert::SourceFile& source) { return convert::acceptSource(source); },
                    [] {
                        // Five bytes of plain text that no reader claims.
                        return Bytes{'h', 'e', 'l', 'l', 'o'};
                    },
                    kNotThisFormat, "no reader knows this format"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kelmora
