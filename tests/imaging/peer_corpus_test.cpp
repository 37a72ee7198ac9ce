// SPDX-License-Identifier: MIT
// Canvas decoders over the third-party conformance images, when the corpus is present.
#include "fuzz/canvas_requests.h"
#include "imaging/canvas_decoders.h"
#include "tests/support/decode_checks.h"
#include "tests/support/peer_corpus.h"
#include "tests/support/temporary_folder.h"

#include <QImage>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <set>

namespace kelmora::imaging {
namespace {

namespace fs = std::filesystem;

const fs::path& kCorpus = testing::kPeerCorpus;

// A missing folder yields no files, so an absent format folder adds nothing to the counts.
std::vector<fs::path> filesUnder(const std::string& folder) {
    std::vector<fs::path> files;
    if (!fs::is_directory(kCorpus / folder)) {
        return files;
    }
    // Files whose folder is named html are skipped at any depth, so a reference rendering is never
    // decoded as an input.
    for (const auto& entry : fs::recursive_directory_iterator(kCorpus / folder)) {
        // html/ holds reference renderings, not inputs.
        if (entry.is_regular_file() && entry.path().parent_path().filename() != "html") {
            files.push_back(entry.path());
        }
    }
    return files;
}

class PeerCorpus : public ::testing::Test {
protected:
    // Without the corpus every test in this fixture is reported as skipped, not failed.
    void SetUp() override {
        if (!testing::peerCorpusPresent()) {
            GTEST_SKIP() << "no peer corpus at " << kCorpus;
        }
    }
};

// Across six format folders, every file must give a sound outcome under each canvas request, and
// at least half of the files must decode whole.
TEST_F(PeerCorpus, EveryCanvasFormatFileDecodesOrIsRefusedWithoutHarm) {
    std::size_t files = 0;
    std::size_t pictures = 0;
    for (const char* folder : {"bmp", "jpeg", "ico", "cur", "gif", "pcx"}) {
        for (const fs::path& path : filesUnder(folder)) {
            const std::vector<std::uint8_t> bytes = testing::contentOf(path);
            ++files;
            // Whole, and as the two canvases of the main window would need it.
            const auto whole = decodeCanvasPicture(bytes);
            for (const DecodeRequest& request : fuzz::kCanvasRequests) {
                EXPECT_TRUE(testing::soundOutcome(decodeCanvasPicture(bytes, request), request))
                    << path;
            }
            if (whole) {
                ++pictures;
                // A picture's pixel buffer holds exactly width × height entries, one per pixel.
                EXPECT_EQ(whole->pixels.size(),
                          static_cast<std::size_t>(whole->width) * whole->height)
                    << path;
            }
        }
    }
    // More than 300 files guards against a corpus that is present but mostly empty.
    EXPECT_GT(files, 300u);
    EXPECT_GT(pictures, files / 2);
}

TEST_F(PeerCorpus, ExpectedFailuresAreNotPictures) {
    // Every file under bmp/image-rs_bad plus eight named files; the assertion of at least 15 means
    // the bmp folder must add at least seven.
    std::vector<fs::path> expected = filesUnder("bmp/image-rs_bad");
    for (const char* name :
         {"pcx/pillow/01r_00.pcx", "pcx/pillow/ossfuzz-4836216264589312.pcx",
          "pcx/pillow/pcx_overrun.bin", "pcx/pillow/pcx_overrun2.bin", "pcx/pillow/p_4_planes.pcx",
          "ico/image-rs_bad/Bad_smile-incorrect-image-length.ico", "gif/pillow/zero_width.gif",
          "jpeg/libjpeg-turbo/monkey12.jpg"}) {
        expected.push_back(kCorpus / name);
    }
    ASSERT_GE(expected.size(), 15u);
    for (const fs::path& path : expected) {
        // A renamed or missing file fails here instead of counting as a refusal.
        ASSERT_TRUE(fs::exists(path)) << path;
        EXPECT_FALSE(decodeCanvasPicture(testing::contentOf(path)).ready()) << path;
    }
}

// libjpeg only warns when the data ends early, and djpeg and ImageMagick show the picture.
TEST_F(PeerCorpus, AJpegThatEndsEarlyIsAPicture) {
    const auto picture =
        decodeCanvasPicture(testing::contentOf(kCorpus / "jpeg/pillow/truncated_jpeg.jpg"));
    // The reason from the outcome is printed if the picture is refused.
    ASSERT_TRUE(picture.ready()) << picture.reason();
    EXPECT_EQ(picture->width, 100);
    EXPECT_EQ(picture->height, 100);
}

TEST_F(PeerCorpus, InScopeBmpsuiteFilesMatchTheirReferenceRenderings) {
    // Uncompressed 1, 4, 8, 24 and 32 bits with a header of 40 bytes or more, and the
    // reference each is drawn to look like.
    const std::pair<const char*, const char*> kInScope[] = {
        {"pal1", "pal1"},         {"pal1bg", "pal1bg"},     {"pal1wb", "pal1"},
        {"pal4", "pal4"},         {"pal4gs", "pal4gs"},     {"pal8", "pal8"},
        {"pal8-0", "pal8"},       {"pal8gs", "pal8gs"},     {"pal8nonsquare", "pal8nonsquare-e"},
        {"pal8topdown", "pal8"},  {"pal8v4", "pal8"},       {"pal8v5", "pal8"},
        {"pal8w124", "pal8w124"}, {"pal8w125", "pal8w125"}, {"pal8w126", "pal8w126"},
        {"rgb24", "rgb24"},       {"rgb24pal", "rgb24"},    {"rgb32", "rgb24"},
    };
    // Inputs live under g/ and their reference PNGs under html/; several inputs share one
    // reference, such as pal8topdown and pal8v5 with pal8.
    const fs::path suite = kCorpus / "bmp/bmpsuite-2.8_generated";
    for (const auto& [file, reference] : kInScope) {
        const auto picture =
            decodeCanvasPicture(testing::contentOf(suite / "g" / (std::string(file) + ".bmp")));
        ASSERT_TRUE(picture.ready()) << file << ": " << picture.reason();
        // Converting to Format_RGB32 gives one QRgb per pixel on each scan line, which the loop
        // below reads directly.
        const QImage expected =
            QImage(QString::fromStdString(
                       (suite / "html" / (std::string(reference) + ".png")).string()))
                .convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(QSize(picture->width, picture->height), expected.size()) << file;
        int differing = 0;
        for (int y = 0; y < expected.height(); ++y) {
            const auto* want = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
            for (int x = 0; x < expected.width(); ++x) {
                // Only the low 24 bits of each value are compared, so a difference in the top byte
                // alone is not counted.
                differing += (picture->row(y)[x] & 0xFFFFFF) != (want[x] & 0xFFFFFF) ? 1 : 0;
            }
        }
        // Every pixel must match; a single differing pixel fails that file.
        EXPECT_EQ(differing, 0) << file << " against " << reference;
    }
}

} // namespace
} // namespace kelmora::imaging
