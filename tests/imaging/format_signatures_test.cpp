// SPDX-License-Identifier: MIT
// Each format's signature, told from a file's first bytes: which formats a start of a file is
// taken for, and that a start cut before the signature ends is taken for none.
#include "imaging/format_signatures.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kelmora::imaging {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::string_literals;

struct Signature {
    const char* name;
    bool (*holds)(FirstBytes bytes);
};

const Signature kSignatures[] = {
    {"jpeg", &hasJpegSignature},
    {"bmp", &hasBmpSignature},
    {"bitmap array", &hasBitmapArraySignature},
    {"icon", &hasIconOrCursorSignature},
    {"gif", &hasGifSignature},
    {"pcx", &hasPcxSignature},
    {"png", &hasPngSignature},
    {"tiff", &hasTiffSignature},
    {"webp", &hasWebpSignature},
    {"file type box", &hasFileTypeBox},
    {"photo cd", &hasPhotoCdSignature},
};

Bytes text(const std::string& characters) {
    return {characters.begin(), characters.end()};
}

Bytes photoCdPack(std::size_t keep) {
    Bytes pack(kPhotoCdSignatureAt + 7, 0);
    std::copy_n(kPhotoCdSignature, 7, pack.begin() + kPhotoCdSignatureAt);
    pack.resize(keep);
    return pack;
}

struct StartCase {
    std::string name;
    Bytes bytes;
    // The one signature the bytes hold, or "" for none.
    std::string holds;
};

std::vector<StartCase> startCases() {
    return {
        {"jpeg", {0xFF, 0xD8, 0xFF, 0xE0}, "jpeg"},
        {"jpeg_marker_alone", {0xFF}, ""},
        {"bmp", text("BM6"), "bmp"},
        {"bitmap_array", text("BA("), "bitmap array"},
        {"icon", {0, 0, 1, 0, 1, 0}, "icon"},
        {"cursor", {0, 0, 2, 0, 2, 0}, "icon"},
        {"icon_directory_of_no_image", {0, 0, 1, 0, 0, 0}, ""},
        {"gif87a", text("GIF87a"), "gif"},
        {"gif89a", text("GIF89a"), "gif"},
        {"gif88a", text("GIF88a"), ""},
        {"gif8_cut_short", text("GIF8"), ""},
        {"pcx", {0x0A, 0x05, 0x01, 0x08}, "pcx"},
        {"png", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, "png"},
        {"png_cut_short", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A}, ""},
        {"tiff_intel", {'I', 'I', 42, 0}, "tiff"},
        {"tiff_motorola", {'M', 'M', 0, 42}, "tiff"},
        {"bigtiff_intel", {'I', 'I', 43, 0}, "tiff"},
        {"bigtiff_motorola", {'M', 'M', 0, 43}, "tiff"},
        {"tiff_of_mixed_order", {'I', 'I', 0, 42}, ""},
        {"webp",
         text("RIFF\x10\0\0\0"
              "WEBPVP8 "s),
         "webp"},
        {"riff_of_another_form",
         text("RIFF\x10\0\0\0"
              "WAVEfmt "s),
         ""},
        {"heif",
         text("\0\0\0\x18"
              "ftypheic"s),
         "file type box"},
        {"photo_cd", photoCdPack(kPhotoCdSignatureAt + 7), "photo cd"},
        {"photo_cd_cut_in_its_signature", photoCdPack(kPhotoCdSignatureAt + 6), ""},
        {"text", text("hello world"), ""},
        {"nothing", {}, ""},
    };
}

class FormatSignature : public ::testing::TestWithParam<StartCase> {};

TEST_P(FormatSignature, IsHeldByTheFirstBytesOfItsFormatOnly) {
    for (const Signature& signature : kSignatures) {
        EXPECT_EQ(signature.holds(GetParam().bytes), GetParam().holds == signature.name)
            << signature.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Starts, FormatSignature, ::testing::ValuesIn(startCases()),
                         [](const auto& info) { return info.param.name; });

} // namespace
} // namespace kelmora::imaging
