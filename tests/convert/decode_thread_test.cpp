// SPDX-License-Identifier: MIT
// Rows decoded on a thread of their own: the same rows, the same failing row and the same JPEG
// bytes as the source read on the caller's thread; a failing source is still -3 before the
// target is touched; and no thread is left behind, however the rows stop.
#include "convert/convert_image_file.h"
#include "convert/encoder/jpeg_writer.h"
#include "convert/readers/decode_thread.h"
#include "convert/readers/reader_table.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/memory_conversion.h"
#include "tests/support/peer_corpus.h"
#include "tests/support/temporary_folder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::contentOf;
using testing::Rgb;

std::ptrdiff_t threadCount() {
    return std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator{});
}

// The kernel wakes a joiner before it takes the ended thread out of /proc/self/task, so a count
// read just after a join may still hold it: read again, for up to two seconds, until it settles.
std::ptrdiff_t threadCountOnceItIs(std::ptrdiff_t expected) {
    for (int tries = 0; tries < 2000 && threadCount() != expected; ++tries) {
        ::usleep(1000);
    }
    return threadCount();
}

// Rows whose bytes tell their place; fails at row `failAt` (none when negative) and at every
// row after it.
class ScriptedSource : public convert::RowSource {
public:
    ScriptedSource(int w, int h, int failAt)
        : failAt_(failAt) {
        width = w;
        height = h;
        form = convert::PixelForm::Colour;
    }
    bool readRow(std::span<std::uint8_t> row) override {
        const int y = next_++;
        if (failAt_ >= 0 && y >= failAt_) {
            return false;
        }
        for (std::size_t i = 0; i < row.size(); ++i) {
            row[i] = static_cast<std::uint8_t>(y * 7 + i);
        }
        return true;
    }

private:
    int failAt_;
    int next_ = 0;
};

// Reads as the encoder does: row after row until the last or the first that fails, each row
// copied out, or taken where the source holds it.
struct Reading {
    std::vector<Bytes> rows;
    bool whole = false;
};
enum class Taking { Copied, InPlace };
Reading readAll(convert::RowSource& source, Taking taking = Taking::Copied) {
    Reading reading;
    Bytes scratch(static_cast<std::size_t>(source.width) * convert::bytesPerPixel(source.form));
    for (int y = 0; y < source.height; ++y) {
        if (taking == Taking::Copied) {
            if (!source.readRow(scratch)) {
                return reading;
            }
            reading.rows.push_back(scratch);
            continue;
        }
        const std::span<const std::uint8_t> row = source.nextRow(scratch);
        if (row.empty()) {
            return reading;
        }
        reading.rows.emplace_back(row.begin(), row.end());
    }
    reading.whole = true;
    return reading;
}

struct ScriptCase {
    const char* name;
    int width;
    int height;
    int failAt;
};

class DecodeThread : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(DecodeThread, GivesTheSourcesRowsAndFailsAtItsRowLeavingNoThread) {
    const ScriptCase& c = GetParam();
    ScriptedSource direct(c.width, c.height, c.failAt);
    const Reading expected = readAll(direct);
    const auto before = threadCount();
    for (const Taking taking : {Taking::Copied, Taking::InPlace}) {
        std::unique_ptr<convert::RowSource> threaded =
            convert::decodeOnThread(std::make_unique<ScriptedSource>(c.width, c.height, c.failAt));
        EXPECT_EQ(threaded->width, c.width);
        EXPECT_EQ(threaded->height, c.height);
        const Reading reading = readAll(*threaded, taking);
        EXPECT_EQ(reading.whole, expected.whole);
        EXPECT_EQ(reading.rows.size(), expected.rows.size());
        EXPECT_TRUE(reading.rows == expected.rows);
        threaded.reset();
        EXPECT_EQ(threadCountOnceItIs(before), before);
    }
}

// Rows of 30,000 bytes: bands of eight rows, so failures land inside, at and after a band.
INSTANTIATE_TEST_SUITE_P(Table, DecodeThread,
                         ::testing::Values(ScriptCase{"one_row", 5, 1, -1},
                                           ScriptCase{"one_band", 10000, 8, -1},
                                           ScriptCase{"many_bands", 10000, 203, -1},
                                           ScriptCase{"fails_at_first_row", 10000, 50, 0},
                                           ScriptCase{"fails_inside_a_band", 10000, 50, 19},
                                           ScriptCase{"fails_at_a_band_start", 10000, 50, 16},
                                           ScriptCase{"fails_at_last_row", 10000, 50, 49}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DecodeThreadLifetime, ASourceLeftMidwayOrNeverReadLeavesNoThread) {
    const auto before = threadCount();
    for (const int rowsTaken : {0, 1, 40}) {
        std::unique_ptr<convert::RowSource> threaded =
            convert::decodeOnThread(std::make_unique<ScriptedSource>(10000, 1000, -1));
        std::vector<std::uint8_t> row(30000);
        for (int y = 0; y < rowsTaken; ++y) {
            ASSERT_TRUE(threaded->readRow(row));
        }
        // The reader is now waiting to hand over a band, or has not started.
        const auto running = before + (rowsTaken > 0 ? 1 : 0);
        EXPECT_EQ(threadCountOnceItIs(running), running) << rowsTaken;
        threaded.reset();
        EXPECT_EQ(threadCountOnceItIs(before), before) << rowsTaken;
    }
}

// The JPEG that the reader's rows give, read on the caller's thread or on a thread of their own.
testing::Conversion encodeThrough(const Bytes& file, const convert::Reader& reader,
                                  const convert::EncoderSettings& settings) {
    return testing::convertInMemory(
        file,
        [&reader](convert::SourceFile& source) { return convert::acceptWith(reader, source); },
        settings);
}

// The file whole and cut short at several places, in colour and in grey.
void expectSameOnEitherThread(const Bytes& file, convert::Accept accept, const std::string& name) {
    const convert::Reader here = convert::readerOf(accept, convert::Decoding::OnCallersThread);
    const convert::Reader own = convert::readerOf(accept, convert::Decoding::OnOwnThread);
    for (const std::size_t keep :
         {file.size(), file.size() / 3, file.size() * 2 / 3, file.size() - 1}) {
        const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(keep));
        for (const bool grey : {false, true}) {
            const convert::EncoderSettings settings{.grayscale = grey};
            const testing::Conversion a = encodeThrough(cut, here, settings);
            const testing::Conversion b = encodeThrough(cut, own, settings);
            EXPECT_EQ(a.result, b.result) << name << " cut at " << keep << " grey " << grey;
            EXPECT_TRUE(a.jpeg == b.jpeg) << name << " cut at " << keep << " grey " << grey;
        }
    }
}

const auto kPicture = [](int x, int y) {
    return Rgb{static_cast<std::uint8_t>(x * 3 + y), static_cast<std::uint8_t>(x ^ y),
               static_cast<std::uint8_t>(y * 2)};
};

TEST(ThreadedReaders, PngAndJpegGiveTheSameResultsAndBytesAsOnTheCallersThread) {
    expectSameOnEitherThread(testing::pngRgb(300, 120, kPicture), &convert::acceptPng, "rgb png");
    expectSameOnEitherThread(
        testing::pngRgba(300, 120, kPicture, [](int x, int) { return x & 0xFF; }),
        &convert::acceptPng, "rgba png");
    expectSameOnEitherThread(testing::pngPalette(300, 120, {{1, 2, 3}, {200, 100, 50}},
                                                 [](int x, int y) { return (x + y) & 1; }),
                             &convert::acceptPng, "palette png");
    expectSameOnEitherThread(testing::jpeg(300, 120, 3, kPicture), &convert::acceptJpeg,
                             "colour jpeg");
    expectSameOnEitherThread(testing::jpeg(300, 120, 1, kPicture), &convert::acceptJpeg,
                             "grey jpeg");
}

TEST(ThreadedReaders, EveryCorpusPngAndJpegGivesTheSameOnEitherThread) {
    if (!testing::peerCorpusPresent()) {
        GTEST_SKIP() << "no peer corpus at " << testing::kPeerCorpus;
    }
    int files = 0;
    for (const auto& [folder, accept] :
         {std::pair{"png", &convert::acceptPng}, {"jpeg", &convert::acceptJpeg}}) {
        for (const auto& entry : fs::recursive_directory_iterator(testing::kPeerCorpus / folder)) {
            if (entry.is_regular_file() && entry.file_size() > 0) {
                expectSameOnEitherThread(testing::contentOf(entry.path()), accept,
                                         entry.path().string());
                ++files;
            }
        }
    }
    EXPECT_GE(files, 200);
}

// A decode thread is one of the conversion's threads: with one, the rows are decoded on the
// caller's, and only a source given two or more counts a thread of its own.
TEST(ThreadedReaders, DecodeOnAThreadOfTheirOwnOnlyWhereTheConversionHasTwo) {
    const Bytes jpeg = testing::jpeg(1200, 900, 3, kPicture);
    for (const auto& [threads, own] : {std::pair{1, 0}, {2, 1}, {3, 1}}) {
        std::FILE* in = fmemopen(const_cast<std::uint8_t*>(jpeg.data()), jpeg.size(), "rb");
        ASSERT_NE(in, nullptr);
        convert::ReadingRequest request;
        request.threads = threads;
        convert::SourceFile source{in, jpeg.size(), request};
        convert::Accepted accepted =
            convert::acceptWith(convert::readerOf(&convert::acceptJpeg), source);
        ASSERT_TRUE(accepted.ready()) << accepted.reason();
        EXPECT_EQ((*accepted)->ownThreads, own) << threads << " threads";
        (*accepted).reset();
        std::fclose(in);
    }
}

// Through ConvertImageFile, where the PNG and JPEG readers decode on their own thread.
class ThreadedConversion : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder_.isValid()); }
    std::string put(const std::string& name, const Bytes& bytes) const {
        return folder_.put(name, bytes);
    }

    testing::TemporaryFolder folder_;
};

TEST_F(ThreadedConversion, APngThatFailsMidwayGivesMinusThreeLeavesTheTargetAndNoThread) {
    Bytes png = testing::pngRgb(400, 600, kPicture);
    png.resize(png.size() / 2); // the image data ends about half-way down
    const std::string source = put("half.png", png);
    const std::string target = put("target.jpg", {'o', 'l', 'd'});
    const auto before = threadCount();
    EXPECT_EQ(ConvertImageFile(source.c_str(), target.c_str(), 0, 75, 1, 0), kSourceUnreadable);
    EXPECT_EQ(threadCountOnceItIs(before), before);
    EXPECT_EQ(contentOf(target), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_.path()), fs::directory_iterator{}), 2);
    // Where no target can be written, reading still comes first.
    const std::string nowhere = (folder_.path() / "missing" / "out.jpg").string();
    EXPECT_EQ(ConvertImageFile(source.c_str(), nowhere.c_str(), 0, 75, 1, 0), kSourceUnreadable);
    EXPECT_EQ(threadCountOnceItIs(before), before);
}

TEST_F(ThreadedConversion, ATargetThatFailsMidwayEndsTheReaderThread) {
    const Bytes png = testing::pngRgb(400, 600, kPicture);
    std::FILE* in = fmemopen(const_cast<std::uint8_t*>(png.data()), png.size(), "rb");
    ASSERT_NE(in, nullptr);
    convert::SourceFile source{in, png.size(), {}};
    const auto before = threadCount();
    convert::Accepted accepted = convert::acceptWith(
        convert::readerOf(&convert::acceptPng, convert::Decoding::OnOwnThread), source);
    ASSERT_TRUE(accepted.ready()) << accepted.reason();
    // Standard tables: the encoder writes as it goes, and this target takes 1,000 bytes.
    char small[1000];
    std::FILE* out = fmemopen(small, sizeof small, "wb");
    std::setvbuf(out, nullptr, _IONBF, 0);
    EXPECT_EQ(convert::encodeJpeg(**accepted, out, {.optimizeCoding = false}),
              convert::EncodeResult::TargetFailed);
    (*accepted).reset();
    EXPECT_EQ(threadCountOnceItIs(before), before);
    std::fclose(out);
    std::fclose(in);
}

} // namespace
} // namespace kelmora
