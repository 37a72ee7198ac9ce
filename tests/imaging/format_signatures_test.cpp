// SPDX-License-Identifier: MIT
// The signatures of the formats canvases show, told from a file's first bytes: which formats a
// start of a file is taken for, and that a start cut before the signature ends is taken for none.
#include "imaging/format_signatures.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kelmora::imaging {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Signature {
    const char* name;
    bool (*holds)(FirstBytes bytes);
};

const Signature kSignatures[] = {
    {"jpeg", &hasJpegSignature}, {"bmp", &hasBmpSignature}, {"icon", &hasIconOrCursorSignature},
    {"gif", &hasGifSignature},   {"pcx", &hasPcxSignature},
};

Bytes text(const std::string& characters) {
    return {characters.begin(), characters.end()};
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
        {"bitmap_array", text("BA("), ""},
        {"icon", {0, 0, 1, 0, 1, 0}, "icon"},
        {"cursor", {0, 0, 2, 0, 2, 0}, "icon"},
        {"icon_directory_of_no_image", {0, 0, 1, 0, 0, 0}, ""},
        {"icon_directory_cut_short", {0, 0, 1, 0, 1}, ""},
        {"gif87a", text("GIF87a"), "gif"},
        {"gif89a", text("GIF89a"), "gif"},
        {"gif88a", text("GIF88a"), ""},
        {"gif8_cut_short", text("GIF8"), ""},
        {"pcx", {0x0A, 0x05, 0x01, 0x08}, "pcx"},
        {"png", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, ""},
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
