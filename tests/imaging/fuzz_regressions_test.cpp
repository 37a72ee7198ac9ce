// SPDX-License-Identifier: MIT
// Every input a fuzzer ever broke something with, replayed through the canvas decoders and the
// converter: each must end in a result, not a crash or an exhausted machine (ASan checks the rest).
#include "convert/convert_image_file.h"
#include "fuzz/canvas_requests.h"
#include "imaging/canvas_decoders.h"
#include "tests/support/decode_checks.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <unistd.h>

namespace kelmora {
namespace {

namespace fs = std::filesystem;

TEST(FuzzRegressions, EveryCommittedInputEndsInAResult) {
    const fs::path folder = KELMORA_FUZZ_REGRESSIONS;
    const fs::path target =
        fs::temp_directory_path() / ("kelmora-regression-" + std::to_string(::getpid()) + ".jpg");
    int replayed = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                              std::istreambuf_iterator<char>()};
        for (const imaging::DecodeRequest& request : fuzz::kCanvasRequests) {
            EXPECT_TRUE(
                testing::soundOutcome(imaging::decodeCanvasPicture(bytes, request), request))
                << entry.path();
        }
        const int result = ConvertImageFile(entry.path().c_str(), target.c_str(), 0, 75, 1, 0);
        // -4: a picture wider or taller than JPEG's 65,500 is read but cannot be written.
        EXPECT_TRUE(result == kConverted || result == kSourceUnreadable ||
                    result == kTargetNotWritten)
            << entry.path() << ": " << result;
        ++replayed;
    }
    fs::remove(target);
    EXPECT_GE(replayed, 2);
}

} // namespace
} // namespace kelmora
