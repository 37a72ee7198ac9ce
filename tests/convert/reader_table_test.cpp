// SPDX-License-Identifier: MIT
// The reader table: the readers each caller reads with, in their order and on their threads, and
// the sniffs that pick them, which never change an answer that trying every reader would give.
#include "convert/readers/reader_table.h"
#include "imaging/canvas_decoders.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/temporary_folder.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using convert::Decoding;
using testing::Bytes;
using testing::Rgb;

struct Expected {
    convert::Accept accept;
    Decoding decoding;
};

void expectReaders(std::span<const convert::Reader> readers,
                   const std::vector<Expected>& expected) {
    ASSERT_EQ(readers.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(readers[i].accept, expected[i].accept) << readers[i].name;
        EXPECT_EQ(readers[i].decoding, expected[i].decoding) << readers[i].name;
    }
}

TEST(ReaderTable, TheSaveReadsWithItsSixReadersInTheirOrder) {
    expectReaders(convert::kSaveReaders, {{&convert::acceptJpeg, Decoding::OnOwnThread},
                                          {&convert::acceptBmp, Decoding::OnCallersThread},
                                          {&convert::acceptTiff, Decoding::OnCallersThread},
                                          {&convert::acceptPng, Decoding::OnOwnThread},
                                          {&convert::acceptPcx, Decoding::OnOwnThread},
                                          {&convert::acceptPhotoCd, Decoding::OnCallersThread}});
}

// The save's six first, PNG read faster to the same rows, then the kinds and formats they leave.
TEST(ReaderTable, TheCommandLineReadsWithTheSavesSixAndItsOwn) {
    expectReaders(convert::kCommandLineReaders,
                  {{&convert::acceptJpeg, Decoding::OnOwnThread},
                   {&convert::acceptBmp, Decoding::OnCallersThread},
                   {&convert::acceptTiff, Decoding::OnCallersThread},
                   {&convert::acceptFastPng, Decoding::OnOwnThread},
                   {&convert::acceptPcx, Decoding::OnOwnThread},
                   {&convert::acceptPhotoCd, Decoding::OnCallersThread},
                   {&convert::acceptCmykJpeg, Decoding::OnOwnThread},
                   {&convert::acceptPngOf16Bits, Decoding::OnOwnThread},
                   {&convert::acceptBmpOfOtherDepths, Decoding::OnCallersThread},
                   {&convert::acceptHeif, Decoding::OnCallersThread},
                   {&convert::acceptWebp, Decoding::OnCallersThread},
                   {&convert::acceptGif, Decoding::OnCallersThread}});
    const std::span<const convert::Reader> library = convert::commandLineReaders();
    EXPECT_TRUE(
        std::ranges::equal(library, convert::kCommandLineReaders,
                           [](const auto& a, const auto& b) { return a.accept == b.accept; }));
}

TEST(ReaderTable, EveryEntryIsNamedSniffsAndLoadsOnlyTiffAndHeifOnDemand) {
    std::set<std::string> names;
    for (const convert::Reader& reader : convert::kReaderTable) {
        EXPECT_TRUE(names.insert(reader.name).second) << reader.name;
        EXPECT_NE(reader.sniff, nullptr) << reader.name;
        EXPECT_NE(reader.accept, nullptr) << reader.name;
        const bool loads =
            reader.accept == &convert::acceptTiff || reader.accept == &convert::acceptHeif;
        EXPECT_EQ(reader.library != nullptr, loads) << reader.name;
    }
}

// The same readers with no sniff: every one of them tried on every file.
template <std::size_t N>
std::array<convert::Reader, N> unsniffed(const std::array<convert::Reader, N>& readers) {
    std::array<convert::Reader, N> tried = readers;
    for (convert::Reader& reader : tried) {
        reader.sniff = nullptr;
    }
    return tried;
}

struct Answer {
    imaging::Verdict verdict;
    std::string reason;
    bool operator==(const Answer&) const = default;
};

Answer answerOf(const Bytes& bytes, std::span<const convert::Reader> readers) {
    std::FILE* file = fmemopen(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), "rb");
    if (file == nullptr) {
        return {imaging::Verdict::Failed, "fmemopen"};
    }
    convert::SourceFile source{
        file, bytes.size(), {.metadata = true, .alpha = true, .thumbnailBox = {}}};
    convert::Accepted accepted = convert::acceptSource(source, readers);
    const Answer answer{accepted.verdict(), accepted.reason()};
    accepted = imaging::notThisFormat(""); // the rows go before their file
    std::fclose(file);
    return answer;
}

std::vector<fs::path> filesUnder(const fs::path& folder) {
    std::vector<fs::path> files;
    if (fs::is_directory(folder)) {
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (entry.is_regular_file()) {
                files.push_back(entry.path());
            }
        }
    }
    std::ranges::sort(files);
    return files;
}

// A reader is tried only where its sniff knows the first bytes, which it checks itself again: so
// every source gets the answer that trying each reader in turn gives, refusals and reasons too.
TEST(ReaderTable, SniffingFirstChangesNoAnswer) {
    std::vector<Bytes> sources = {
        testing::jpeg(8, 8, 3,
                      [](int x, int) {
                          return Rgb{static_cast<std::uint8_t>(x), 0, 0};
                      }),
        testing::bmp24(4, 4,
                       [](int, int) {
                           return Rgb{1, 2, 3};
                       }),
        testing::pngRgb(4, 4,
                        [](int, int) {
                            return Rgb{1, 2, 3};
                        }),
        testing::pngGrey16(2, 2),
        testing::gif(4, 4, {{1, 2, 3}}, {[](int, int) { return 0; }}),
        testing::pcx8(4, 4, {{1, 2, 3}}, [](int, int) { return 0; }),
        Bytes(convert::kPhotoCdSmallestFile, 0),
        Bytes{'h', 'e', 'l', 'l', 'o'},
        Bytes{},
    };
    for (const fs::path& file : filesUnder(fs::path(KELMORA_SOURCE_DIR) / "tests/fixtures")) {
        sources.push_back(testing::contentOf(file));
    }
    for (const fs::path& file : filesUnder(KELMORA_PEER_CORPUS)) {
        sources.push_back(testing::contentOf(file));
    }
    ASSERT_GT(sources.size(), 30u);
    const auto everySaveReader = unsniffed(convert::kSaveReaders);
    const auto everyCommandLineReader = unsniffed(convert::kCommandLineReaders);
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const Bytes& bytes = sources[i];
        EXPECT_EQ(answerOf(bytes, convert::kSaveReaders), answerOf(bytes, everySaveReader)) << i;
        EXPECT_EQ(answerOf(bytes, convert::kCommandLineReaders),
                  answerOf(bytes, everyCommandLineReader))
            << i;
    }
}

// GIF has two versions, 87a and 89a: the canvas and the converter take both and nothing else.
struct GifVersionCase {
    const char* name;
    const char* version;
    bool read;
};

class GifVersion : public ::testing::TestWithParam<GifVersionCase> {};

TEST_P(GifVersion, IsReadByTheCanvasAndTheConverterAlike) {
    Bytes gif = testing::gif(4, 4, {{10, 20, 30}, {40, 50, 60}},
                             {[](int x, int y) { return (x + y) % 2; }});
    std::copy_n(GetParam().version, 3, gif.begin() + 3);
    EXPECT_EQ(imaging::decodeCanvasPicture(gif).ready(), GetParam().read);
    const Answer answer = answerOf(gif, convert::kCommandLineReaders);
    if (GetParam().read) {
        EXPECT_EQ(answer.verdict, imaging::Verdict::Ready) << answer.reason;
    } else {
        EXPECT_EQ(answer, (Answer{imaging::Verdict::NotThisFormat, "no reader knows this format"}));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, GifVersion,
                         ::testing::Values(GifVersionCase{"gif87a", "87a", true},
                                           GifVersionCase{"gif89a", "89a", true},
                                           GifVersionCase{"gif88a", "88a", false},
                                           GifVersionCase{"gif8_without_a_version", "8\0\0", false},
                                           GifVersionCase{"gif90a", "90a", false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kelmora
