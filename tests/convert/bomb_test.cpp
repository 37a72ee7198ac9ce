// SPDX-License-Identifier: MIT
// Decompression bombs: a few bytes claiming a picture within the caps are refused because the
// bytes could not hold it, before any work in proportion to the claim. (What each costs is
// measured by bomb_bench.)
#include "convert/convert_image_file.h"
#include "convert/readers/reader_table.h"
#include "fuzz/canvas_requests.h"
#include "imaging/canvas_decoders.h"
#include "tests/support/bomb_files.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string_view>
#include <unistd.h>

namespace kelmora {
namespace {

namespace fs = std::filesystem;

class Bomb : public ::testing::TestWithParam<testing::BombFile> {};

TEST_P(Bomb, IsRefusedBecauseItsBytesCouldNotHoldThePicture) {
    const testing::BombFile& bomb = GetParam();
    // ConvertImageFile's readers, where they know the kind, and the command line's, with the
    // metadata and alpha it asks for.
    for (const bool commandLine : {false, true}) {
        if (!commandLine && !bomb.convertImageFileKind) {
            continue;
        }
        std::FILE* file =
            fmemopen(const_cast<std::uint8_t*>(bomb.bytes.data()), bomb.bytes.size(), "rb");
        ASSERT_NE(file, nullptr);
        convert::SourceFile source{file, bomb.bytes.size(), {commandLine, commandLine, {}}};
        const convert::Accepted accepted =
            commandLine ? convert::acceptSource(source, convert::kCommandLineReaders)
                        : convert::acceptSource(source);
        std::fclose(file);
        EXPECT_EQ(accepted.verdict(), imaging::Verdict::Failed) << "command line: " << commandLine;
        EXPECT_TRUE(
            std::string_view(accepted.reason()).ends_with("too short for the picture it claims"))
            << accepted.reason();
    }

    const fs::path folder = fs::temp_directory_path();
    const fs::path sourcePath = folder / ("kelmora-bomb-" + std::to_string(::getpid()));
    const fs::path target = folder / ("kelmora-bomb-" + std::to_string(::getpid()) + ".jpg");
    std::ofstream(sourcePath, std::ios::binary)
        .write(reinterpret_cast<const char*>(bomb.bytes.data()),
               static_cast<std::streamsize>(bomb.bytes.size()));
    EXPECT_EQ(ConvertImageFile(sourcePath.c_str(), target.c_str(), 0, 75, 1, 0), kSourceUnreadable);
    EXPECT_FALSE(fs::exists(target));
    fs::remove(sourcePath);

    if (bomb.canvasFormat) {
        for (const imaging::DecodeRequest& request : fuzz::kCanvasRequests) {
            EXPECT_EQ(imaging::decodeCanvasPicture(bomb.bytes, request).verdict(),
                      imaging::Verdict::Failed);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, Bomb, ::testing::ValuesIn(testing::bombFiles()),
                         [](const auto& info) { return info.param.name; });

} // namespace
} // namespace kelmora
