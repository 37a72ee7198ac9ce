// SPDX-License-Identifier: MIT
// Our own Huffman statistics against libjpeg's two passes, which stay the reference: the same
// bytes over sizes, qualities, sampling, colour and grey and kinds of content, whether the
// picture is cut in two parts or not; the same results when the source fails in either part;
// and, block by block, the same symbols as libjpeg counts, including the values it refuses, and
// the same scan as its encoder writes, whether coded in one part or two.
#include "base/available_cores.h"
#include "convert/encoder/coefficient_encoder.h"
#include "convert/encoder/huffman_counts.h"
#include "convert/encoder/jpeg_writer.h"
#include "convert/encoder/scan_coder.h"
#include "imaging/jpeg_glue.h"
#include "tests/support/bytes.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <jerror.h>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern "C" {
#include <jpegint.h>
}

// libjpeg builds its Huffman tables from symbol counts with this function but does not declare it
// in its public headers; calling it directly builds tables from our counts the same way libjpeg's
// optimizing pass builds them from its own.
extern "C" void jpeg_gen_optimal_table(j_compress_ptr info, JHUFF_TBL* table, long counts[]);

namespace kelmora {
namespace {

using convert::EncodeResult;
using convert::EncoderSettings;
using testing::Bytes;

// A sample of the picture: x, y, the channel (0-2) and the picture's size.
using Content = std::function<std::uint8_t(int x, int y, int channel, int width, int height)>;

// Mixes the coordinates and the channel into one 32-bit value, scrambles it and keeps bits 15 to
// 22, so neighbouring samples are unrelated and blocks carry many non-zero AC coefficients; the
// same arguments always give the same sample.
std::uint8_t noise(int x, int y, int channel, int, int) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^
                      static_cast<std::uint32_t>(y) * 19349663u ^
                      static_cast<std::uint32_t>(channel) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return static_cast<std::uint8_t>(h >> 15);
}

// Red ramps across the width, green down the height and blue along the diagonal; since x stays
// below width the ramp never reaches 255: width 640 and x 320 give 255*320/640 = 127.
std::uint8_t gradient(int x, int y, int channel, int width, int height) {
    return static_cast<std::uint8_t>(channel == 0   ? 255 * x / width
                                     : channel == 1 ? 255 * y / height
                                                    : 255 * (x + y) / (width + height));
}

// Each channel holds one value (60, 110 and 160) everywhere, so within a component every DC
// difference after the first block is zero.
std::uint8_t flat(int, int, int channel, int, int) {
    return static_cast<std::uint8_t>(60 + 50 * channel);
}

// Alternates white and black pixel by pixel, which puts the content into the highest frequencies
// of every block.
std::uint8_t checkerboard(int x, int y, int, int, int) {
    return (x + y) % 2 == 0 ? 255 : 0;
}

// White and black bands of one MCU row each: wherever the picture is cut, the DC changes by the
// most it can across the cut.
std::uint8_t bands(int, int y, int, int, int) {
    // Rows 0 to 15 are white and 16 to 31 black: y 20 gives 20/16 = 1, odd, so 0.
    return y / 16 % 2 == 0 ? 255 : 0;
}

// Rows made from `content`, which a second source can read from any row on, like a bitmap's;
// fails from `failAt` on (never when negative).
class PatternRows : public convert::RowSource {
public:
    // `first` is the row the next readRow returns, so a source made by rowsFrom carries on from
    // the cut; width, height and form are the RowSource fields the encoder reads.
    PatternRows(int w, int h, Content content, int failAt = -1, int first = 0)
        : content_(std::move(content))
        , failAt_(failAt)
        , next_(first) {
        width = w;
        height = h;
        form = convert::PixelForm::Colour;
    }

    // The row counter moves on even when a row fails, so every row from failAt_ on fails; samples
    // are written interleaved, three bytes per pixel.
    bool readRow(std::span<std::uint8_t> row) override {
        const int y = next_++;
        if (failAt_ >= 0 && y >= failAt_) {
            return false;
        }
        for (int x = 0; x < width; ++x) {
            for (int channel = 0; channel < 3; ++channel) {
                row[3 * static_cast<std::size_t>(x) + channel] =
                    content_(x, y, channel, width, height);
            }
        }
        return true;
    }

    // The new source keeps the content and the failing row, so a failure below the cut is seen by
    // whichever source reads that row.
    std::unique_ptr<RowSource> rowsFrom(int row) const override {
        ++*splits_;
        return std::make_unique<PatternRows>(width, height, content_, failAt_, row);
    }

    // Above zero once the encoder has asked this source for a second one, that is, once it cut the
    // picture in two.
    int splits() const { return *splits_; }

private:
    Content content_;
    int failAt_;
    int next_;
    // Held through a pointer so that the const rowsFrom can count; a source built by rowsFrom gets
    // its own counter at zero, so splits() counts only calls made on this source.
    std::shared_ptr<int> splits_ = std::make_shared<int>(0);
};

// The encoder's verdict with the bytes it wrote; the bytes stay empty when there was no target.
struct Encoded {
    EncodeResult result;
    Bytes bytes;
};

// Encodes into memory through open_memstream, or with a null target when toFile is false; the
// stream is closed before the buffer is read because buffer and size are only brought up to date
// by fclose, and the buffer is freed here.
Encoded encode(convert::RowSource& source, const EncoderSettings& settings, bool toFile = true) {
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* out = toFile ? open_memstream(&buffer, &size) : nullptr;
    const EncodeResult result = convert::encodeJpeg(source, out, settings);
    Bytes bytes;
    if (out != nullptr) {
        std::fclose(out);
        bytes.assign(buffer, buffer + size);
        std::free(buffer);
    }
    return {result, bytes};
}

// Takes the settings by value and returns the changed copy, so one set of settings runs through
// both paths: our counting when own is true, libjpeg's two passes when false.
EncoderSettings withOwnStatistics(EncoderSettings settings, bool own) {
    settings.ownStatistics = own;
    return settings;
}

// The tests expect a cut only where this holds.
bool twoCores() {
    return base::availableCores() >= 2;
}

struct Size {
    int width;
    int height;
};

struct ContentKind {
    const char* name;
    Content content;
};

TEST(OwnStatisticsEncoder, WritesLibjpegsBytesOverSizesQualitiesAndContent) {
    // Below one MCU row, exactly two MCU rows (cut at their boundary), odd sizes, larger ones.
    const Size sizes[] = {{1, 1},   {7, 5},   {8, 8},    {16, 15},   {17, 16},
                          {16, 32}, {33, 47}, {129, 64}, {640, 480}, {1001, 333}};
    const ContentKind contents[] = {{"noise", &noise},
                                    {"gradient", &gradient},
                                    {"flat", &flat},
                                    {"checkerboard", &checkerboard},
                                    {"bands", &bands}};
    const int qualities[] = {1, 25, 50, 75, 90, 100};
    ASSERT_TRUE(convert::ownStatisticsCanEncode({}));
    int cases = 0;
    for (const Size& size : sizes) {
        for (const ContentKind& kind : contents) {
            for (const bool grey : {false, true}) {
                EncoderSettings settings;
                settings.grayscale = grey;
                // The qualities rotate over the cases instead of being crossed with them: the
                // counter is the case's index, so the first case gets quality 1, the second 25,
                // and the seventh quality 1 again.
                settings.quality = qualities[cases++ % std::size(qualities)];
                // Two sources, because reading rows moves a source on; each encoder must start
                // from row 0 of its own.
                PatternRows reference(size.width, size.height, kind.content);
                PatternRows ours(size.width, size.height, kind.content);
                const Encoded expected = encode(reference, withOwnStatistics(settings, false));
                const Encoded got = encode(ours, withOwnStatistics(settings, true));
                SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + " " +
                             kind.name + (grey ? " grey" : " colour") + " q" +
                             std::to_string(settings.quality));
                // An assertion, since without libjpeg's bytes there is nothing to compare with.
                ASSERT_EQ(expected.result, EncodeResult::Written);
                EXPECT_EQ(got.result, EncodeResult::Written);
                // Compared with == inside EXPECT_TRUE so a mismatch prints the two sizes instead
                // of both buffers.
                EXPECT_TRUE(got.bytes == expected.bytes)
                    << got.bytes.size() << " bytes against libjpeg's " << expected.bytes.size();
                // Two MCU rows or more are cut in two where a second core is there.
                const int mcuHeight = grey ? 8 : 16;
                // A cut needs more than one MCU row: 16x15 in colour has 15 rows in one 16-row MCU
                // and is never cut, while in grey its 15 rows span two 8-row MCU rows and are cut
                // where a second core is there.
                EXPECT_EQ(ours.splits() > 0, twoCores() && size.height > mcuHeight);
            }
        }
    }
}

// The two halves are encoded at once only where the conversion's threads hold both, each with the
// threads the source keeps busy for itself; the bytes are the same either way.
TEST(OwnStatisticsEncoder, CutsThePictureInTwoOnlyWhereItsThreadsHoldBothHalves) {
    struct Case {
        int threads;
        int sourceThreads;
        bool cut;
    };
    // The expected cuts follow the rule above with each half needing the source's own threads plus
    // one: 2 threads cut a source that keeps none busy, 3 do not cut a source that keeps one, and
    // 4 do.
    const Case cases[] = {{1, 0, false}, {2, 0, true}, {2, 1, false},
                          {3, 1, false}, {4, 1, true}, {8, 0, true}};
    // The reference is encoded once on libjpeg's path; every thread count must give these same
    // bytes.
    PatternRows reference(300, 200, &noise);
    const Encoded expected = encode(reference, withOwnStatistics({}, false));
    for (const Case& c : cases) {
        PatternRows ours(300, 200, &noise);
        // ownThreads is the RowSource field the encoder reads as the threads the source keeps busy
        // for itself.
        ours.ownThreads = c.sourceThreads;
        EncoderSettings settings;
        settings.threads = c.threads;
        const Encoded got = encode(ours, settings);
        EXPECT_EQ(got.result, EncodeResult::Written);
        EXPECT_TRUE(got.bytes == expected.bytes) << c.threads << " threads";
        // splits() shows whether the encoder cut the picture, the one thing that differs between
        // these cases.
        EXPECT_EQ(ours.splits() > 0, c.cut)
            << c.threads << " threads, the source's own " << c.sourceThreads;
    }
}

TEST(OwnStatisticsEncoder, WritesLibjpegsBytesAtEveryQualityAndSampling) {
    struct Case {
        int quality;
        int lumaH;
        int lumaV;
        int smoothing;
    };
    std::vector<Case> cases;
    // Qualities 1, 12, 23 and so on in steps of 11 up to 100, all with 2x2 luma sampling.
    for (int quality = 1; quality <= 100; quality += 11) {
        cases.push_back({quality, 2, 2, 0});
    }
    cases.push_back({100, 2, 2, 0});
    // 4:4:4, 4:2:2, 4:4:0; smoothing, which reads across the cut, keeps to one part.
    cases.push_back({75, 1, 1, 0});
    cases.push_back({75, 2, 1, 0});
    cases.push_back({75, 1, 2, 0});
    // Smoothing at 2x2 sampling and quality 75, the only case that must stay in one part.
    cases.push_back({75, 2, 2, 30});
    for (const Case& c : cases) {
        EncoderSettings settings;
        settings.quality = c.quality;
        settings.lumaSamplingH = c.lumaH;
        settings.lumaSamplingV = c.lumaV;
        settings.smoothing = c.smoothing;
        // 301 by 203 is a multiple of neither 8 nor 16, so the right and bottom MCUs are partly
        // padding.
        PatternRows reference(301, 203, &noise);
        PatternRows ours(301, 203, &noise);
        SCOPED_TRACE("q" + std::to_string(c.quality) + " " + std::to_string(c.lumaH) + "x" +
                     std::to_string(c.lumaV) + " smoothing " + std::to_string(c.smoothing));
        const Encoded expected = encode(reference, withOwnStatistics(settings, false));
        const Encoded got = encode(ours, withOwnStatistics(settings, true));
        ASSERT_EQ(expected.result, EncodeResult::Written);
        EXPECT_EQ(got.result, EncodeResult::Written);
        EXPECT_TRUE(got.bytes == expected.bytes)
            << got.bytes.size() << " bytes against libjpeg's " << expected.bytes.size();
        if (c.smoothing != 0) {
            // Smoothing reads rows beyond a block's own, so the encoder must not have asked for a
            // second source here.
            EXPECT_EQ(ours.splits(), 0);
        }
    }
}

TEST(OwnStatisticsEncoder, FailsAsLibjpegsPathDoes) {
    struct Case {
        const char* name;
        int width;
        int height;
        int failAt;
        bool toFile;
    };
    // 64 rows of colour are four 16-row MCU rows, cut after the second at row 32; 70000 columns is
    // beyond the 65535 a JPEG frame header can hold.
    const Case cases[] = {
        {"the first row fails", 64, 64, 0, true},
        {"a row in the top part fails", 64, 64, 5, true},
        {"the first row below the cut fails", 64, 64, 32, true},
        {"the last row fails", 64, 64, 63, true},
        {"no target: a source that decodes", 64, 64, -1, false},
        {"no target: a source that fails below the cut", 64, 64, 40, false},
        {"wider than a JPEG can be", 70000, 20, -1, true},
        {"wider than a JPEG can be, its first row failing", 70000, 20, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PatternRows reference(c.width, c.height, &gradient, c.failAt);
        PatternRows ours(c.width, c.height, &gradient, c.failAt);
        // Both paths get the same failing row and the same target, or the same null target.
        const Encoded expected = encode(reference, withOwnStatistics({}, false), c.toFile);
        const Encoded got = encode(ours, withOwnStatistics({}, true), c.toFile);
        // Only the results are compared; what either path wrote before failing is not.
        EXPECT_EQ(got.result, expected.result);
    }
}

// Under a sanitizer the address space is mostly shadow, and no limit on it can be set.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSpaceCanBeLimited = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSpaceCanBeLimited = false;
#else
// Without the address sanitizer RLIMIT_AS can bound the child.
constexpr bool kAddressSpaceCanBeLimited = true;
#endif
#else
constexpr bool kAddressSpaceCanBeLimited = true;
#endif

TEST(OwnStatisticsEncoder, RunningOutOfMemoryFailsTheConversionAndNothingElse) {
    if (!kAddressSpaceCanBeLimited) {
        GTEST_SKIP() << "the address space cannot be limited under a sanitizer";
    }
    // A noisy picture at quality 100 keeps about 30 MiB of blocks and a scan of 20 MiB, beside
    // libjpeg's arrays of 26 MiB (never touched, but reserved); with 50 MiB more than it holds
    // at the start, the child runs out while it keeps the blocks or codes them.
    const pid_t child = fork();
    // fork returns -1 on failure and 0 in the child.
    ASSERT_GE(child, 0);
    if (child == 0) {
        long pages = 0;
        // The first field of /proc/self/statm is the process's whole virtual size in pages, the
        // quantity RLIMIT_AS bounds.
        std::ifstream("/proc/self/statm") >> pages;
        // The current size plus 50 << 20 bytes (52428800): a child at 200 MiB may grow to 250 MiB
        // and no further.
        const auto limit = static_cast<rlim_t>(pages * sysconf(_SC_PAGESIZE) + (50 << 20));
        const rlimit addressSpace{limit, limit};
        if (setrlimit(RLIMIT_AS, &addressSpace) != 0) {
            // Exit code 3 tells a limit that could not be set apart from a wrong result (2).
            _exit(3);
        }
        EncoderSettings settings;
        settings.quality = 100;
        PatternRows rows(3000, 3000, &noise);
        const Encoded got = encode(rows, withOwnStatistics(settings, true));
        // _exit leaves the state and atexit handlers inherited from the test process alone; the
        // child succeeds only when the encoder reports TargetFailed.
        _exit(got.result == EncodeResult::TargetFailed ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A signal means the shortage ended the whole process instead of failing only the conversion.
    ASSERT_TRUE(WIFEXITED(status)) << "the conversion ended the process (signal "
                                   << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << ")";
    // 0 means TargetFailed; 2 any other result; 3 that the limit could not be set.
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A grey picture one block wide, written by libjpeg from these coefficients: with its own
// optimized tables, or with the tables from our counts. Empty when libjpeg or our counting
// refuses a value.
struct BlockWrite {
    Bytes bytes;
    // True when libjpeg refused a coefficient or, with our counts, when our counting refused one.
    bool refused = false;
    // libjpeg's message code when libjpeg refused; stays 0 when the refusal came from our
    // counting.
    int errorCode = 0;
};

// Copies block i into row i of the coefficient array, one block per row since the picture is one
// block wide, and when counting, counts it against the previous block's DC, starting from 0 as the
// scan's predictor does; a refusal is noted but the remaining blocks are still copied.
void fillAndCount(const std::vector<JBLOCK>& blocks, JBLOCKARRAY rows, bool count,
                  convert::SymbolCounts& dc, convert::SymbolCounts& ac, bool& refused) {
    int previousDc = 0;
    std::array<std::int16_t, DCTSIZE2 - 1> acValues;
    std::uint64_t acNonZero = 0;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        std::copy(std::begin(blocks[i]), std::end(blocks[i]), rows[i][0]);
        if (count && convert::countBlockSymbols(blocks[i], previousDc, dc, ac, acValues.data(),
                                                acNonZero) == convert::kRefusedBlock) {
            refused = true;
        }
        previousDc = blocks[i][0];
    }
}

// With ownCounts false libjpeg optimizes its own tables over the coefficients; with it true
// libjpeg's optimization is off and its default tables are replaced by ones built from our counts,
// so the bytes match only if our counts give libjpeg's tables.
BlockWrite writeBlocks(const std::vector<JBLOCK>& blocks, bool ownCounts, unsigned char*& buffer,
                       unsigned long& size, convert::SymbolCounts& dc, convert::SymbolCounts& ac) {
    BlockWrite written;
    jpeg_compress_struct info{};
    imaging::JpegErrorManager errors{};
    info.err = imaging::silentJpegErrors(errors);
    // Any libjpeg error jumps back here through the silent error manager; the message code is read
    // before the struct is destroyed.
    if (setjmp(errors.jump) != 0) {
        written.refused = true;
        written.errorCode = info.err->msg_code;
        jpeg_destroy_compress(&info);
        return written;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = 8;
    // Eight pixels wide and eight rows per block: three blocks make an 8 by 24 picture.
    info.image_height = static_cast<JDIMENSION>(8 * blocks.size());
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    info.optimize_coding = ownCounts ? FALSE : TRUE;
    const auto height = static_cast<JDIMENSION>(blocks.size());
    // One block wide and as many blocks high as the picture, with an access height equal to the
    // full height so the whole array is reachable in one access.
    jvirt_barray_ptr array = (*info.mem->request_virt_barray)(
        reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE, FALSE, 1, height, height);
    (*info.mem->realize_virt_arrays)(reinterpret_cast<j_common_ptr>(&info));
    // Writable access to every row, into which the blocks are copied.
    JBLOCKARRAY rows = (*info.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&info), array,
                                                       0, height, TRUE);
    bool refused = false;
    fillAndCount(blocks, rows, ownCounts, dc, ac, refused);
    // Our counting refused a value, so nothing is written and libjpeg never codes a value we
    // refuse.
    if (refused) {
        written.refused = true;
        jpeg_destroy_compress(&info);
        return written;
    }
    if (ownCounts) {
        // Table slot 0 is the one jpeg_set_defaults gives the single grey component; these replace
        // its standard tables before anything is written.
        jpeg_gen_optimal_table(&info, info.dc_huff_tbl_ptrs[0], dc.data());
        jpeg_gen_optimal_table(&info, info.ac_huff_tbl_ptrs[0], ac.data());
    }
    // libjpeg checks each coefficient's magnitude while coding and raises JERR_BAD_DCT_COEF
    // through the jump above when one is too large.
    jpeg_write_coefficients(&info, &array);
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The memory destination has left the compressed bytes in buffer; the caller frees it, on the
    // refused paths too.
    written.bytes.assign(buffer, buffer + size);
    return written;
}

// Owns the count tables and the output buffer for one write, and frees the buffer libjpeg's memory
// destination allocated whatever the outcome.
BlockWrite writeBlocks(const std::vector<JBLOCK>& blocks, bool ownCounts) {
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    auto dc = std::make_unique<convert::SymbolCounts>();
    auto ac = std::make_unique<convert::SymbolCounts>();
    BlockWrite written = writeBlocks(blocks, ownCounts, buffer, size, *dc, *ac);
    std::free(buffer);
    return written;
}

// A block from its DC and (zig-zag position, value) pairs.
struct Coefficients {
    int dc;
    std::vector<std::pair<int, int>> ac;
};

std::vector<JBLOCK> blocksOf(const std::vector<Coefficients>& list) {
    std::vector<JBLOCK> blocks(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        std::fill(std::begin(blocks[i]), std::end(blocks[i]), JCOEF{0});
        blocks[i][0] = static_cast<JCOEF>(list[i].dc);
        for (const auto& [position, value] : list[i].ac) {
            // Positions are in zig-zag order, mapped to the block's natural row-major index:
            // zig-zag 2 is natural index 8, the first coefficient of the second row.
            blocks[i][jpeg_natural_order[position]] = static_cast<JCOEF>(value);
        }
    }
    return blocks;
}

// The entropy-coded bytes of a JPEG with one scan: from the end of its SOS segment to EOI.
Bytes scanOf(const Bytes& jpeg) {
    // Starts after SOI and walks marker segments whose big-endian length counts itself but not the
    // marker: a segment of length 67 at offset 2 puts the next at 2 + 2 + 67 = 71.
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        const std::size_t length = std::size_t{jpeg[at + 2]} << 8 | jpeg[at + 3];
        if (jpeg[at + 1] == 0xDA) {
            // The scan data begins right after the SOS header and ends before the two bytes of
            // EOI.
            return Bytes(jpeg.begin() + static_cast<std::ptrdiff_t>(at + 2 + length),
                         jpeg.end() - 2);
        }
        at += 2 + length;
    }
    // Empty when no SOS was found among the segments walked.
    return {};
}

// The blocks' scan as our coder writes it with the optimal tables of their counts: blocks before
// `split` in one part, the rest in a second one coded after it, the two then joined.
Bytes ourScan(const std::vector<JBLOCK>& blocks, std::size_t split) {
    struct Half {
        convert::BlockStore store;
        convert::SymbolCounts dc{};
        convert::SymbolCounts ac{};
    };
    auto halves = std::make_unique<std::array<Half, 2>>();
    // The DC predictor runs on across the cut, so the first bottom block's difference is taken
    // against the last top block, as in one uncut pass.
    int previousDc = 0;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        Half& half = (*halves)[i < split ? 0 : 1];
        std::uint64_t acNonZero = 0;
        // The store hands out space for this block's AC values, which countBlockSymbols fills and
        // keep then records with the DC and what counting found.
        std::int16_t* const values = half.store.acValues();
        const int acCount =
            convert::countBlockSymbols(blocks[i], previousDc, half.dc, half.ac, values, acNonZero);
        EXPECT_NE(acCount, convert::kRefusedBlock);
        half.store.keep(blocks[i][0], acNonZero, acCount);
        previousDc = blocks[i][0];
    }
    auto dc = std::make_unique<convert::SymbolCounts>();
    auto ac = std::make_unique<convert::SymbolCounts>();
    // The halves' counts are summed, so both parts are coded with the tables one pass over all
    // blocks would build.
    for (std::size_t s = 0; s < dc->size(); ++s) {
        (*dc)[s] = (*halves)[0].dc[s] + (*halves)[1].dc[s];
        (*ac)[s] = (*halves)[0].ac[s] + (*halves)[1].ac[s];
    }
    // A compress struct used only to allocate the tables and run libjpeg's builder; the codes are
    // taken out before destroying it frees the pool the tables came from.
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    JHUFF_TBL* dcTable = jpeg_alloc_huff_table(reinterpret_cast<j_common_ptr>(&info));
    JHUFF_TBL* acTable = jpeg_alloc_huff_table(reinterpret_cast<j_common_ptr>(&info));
    jpeg_gen_optimal_table(&info, dcTable, dc->data());
    jpeg_gen_optimal_table(&info, acTable, ac->data());
    const convert::HuffmanCode dcCode = convert::huffmanCodeOf(*dcTable);
    const convert::HuffmanCode acCode = convert::huffmanCodeOf(*acTable);
    jpeg_destroy_compress(&info);

    convert::ScanLayout layout;
    // One grey component with one block per MCU, like the pictures writeBlocks makes.
    layout.blocksInMcu = 1;
    layout.dc[0] = &dcCode;
    layout.ac[0] = &acCode;
    // With split equal to the block count every block is in the top part and the scan is coded
    // uncut.
    const bool cut = split < blocks.size();
    auto top = std::make_unique<convert::ScanPart>();
    auto bottom = std::make_unique<convert::ScanPart>();
    // The flag is true only for the part that ends the scan: the top part when uncut, otherwise
    // the bottom.
    convert::codeBlocks((*halves)[0].store, layout, {}, 0, !cut, *top);
    if (cut) {
        const std::uint64_t topBits = convert::codedBits((*halves)[0].dc, dcCode, true) +
                                      convert::codedBits((*halves)[0].ac, acCode, false);
        // The length predicted from the counts must match what the coder wrote, since the bottom
        // part's starting bit is taken from it.
        EXPECT_EQ(topBits, top->bits);
        std::array<int, MAX_COMPONENTS> lastDc{};
        lastDc[0] = split > 0 ? blocks[split - 1][0] : 0;
        // The bottom part starts where the top's last byte stops: 1029 top bits leave 5 bits in a
        // partial byte, so the bottom begins at bit 5.
        convert::codeBlocks((*halves)[1].store, layout, lastDc, static_cast<int>(topBits % 8), true,
                            *bottom);
    }
    Bytes scan;
    for (const std::span<const std::uint8_t> part :
         convert::joinScan(*top, cut ? bottom.get() : nullptr)) {
        scan.insert(scan.end(), part.begin(), part.end());
    }
    return scan;
}

// Blocks of every kind of symbol, with many bytes of 0xFF in their scan.
std::vector<JBLOCK> randomBlocks(int count) {
    // DC values lie in -1023..1023 and AC magnitudes in 0..1023, so no value is refused, and the
    // fixed seed gives the same blocks on every run.
    std::vector<JBLOCK> blocks(static_cast<std::size_t>(count));
    std::uint32_t state = 12345;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        // Drops the low bits, which repeat with a short period in a generator of this form.
        return state >> 8;
    };
    for (JBLOCK& block : blocks) {
        block[0] = static_cast<JCOEF>(static_cast<int>(next() % 2047) - 1023);
        for (int k = 1; k < 64; ++k) {
            const std::uint32_t pick = next();
            const int magnitude =
                pick % 4 == 0 ? static_cast<int>(next() % 1023) + 1 : static_cast<int>(pick % 3);
            // Picks of 0 to 2 mod 8 give zero; a pick of 4 mod 8 draws a magnitude of 1 to 1023,
            // the others use pick % 3, and bit 5 gives the sign.
            block[jpeg_natural_order[k]] = static_cast<JCOEF>(pick % 8 < 3       ? 0
                                                              : (pick & 32) != 0 ? magnitude
                                                                                 : -magnitude);
        }
    }
    return blocks;
}

TEST(HuffmanCoding, CountsAndCodesHandMadeBlocksAsLibjpegDoes) {
    struct Case {
        const char* name;
        std::vector<Coefficients> blocks;
        bool refused;
    };
    // DC values are taken against a predictor starting at 0: blocks 1024 then -1024 differ by 1024
    // and then -2048, the second refused, while 1023, -1024, 1023 differ by 1023, -2047 and 2047,
    // all accepted.
    const Case cases[] = {
        {"all zero: an end of block only", {{0, {}}, {0, {}}}, false},
        {"a run of 16 zeros", {{5, {{1, 3}, {18, -2}}}}, false},
        {"a run of 32 zeros", {{5, {{1, 1}, {34, 7}}}}, false},
        {"a run of 62 zeros: the last coefficient alone", {{-9, {{63, 1}}}}, false},
        {"the last coefficient at 63 after others: no end of block",
         {{3, {{1, 2}, {2, -1}, {40, 9}, {63, -4}}}},
         false},
        {"every coefficient set", {{1, {}}}, false}, // filled below
        {"magnitudes 1 and 1023", {{0, {{1, 1}, {2, -1}, {3, 1023}, {4, -1023}}}}, false},
        {"DC differences of +2047 and -2047", {{1023, {}}, {-1024, {}}, {1023, {}}}, false},
        {"an AC magnitude of 1024", {{0, {{5, 1024}}}}, true},
        {"an AC magnitude of -1024", {{0, {{9, -1024}}}}, true},
        {"a DC difference of 2048", {{1024, {}}, {-1024, {}}}, true},
        {"random blocks", {}, false}, // made below
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<JBLOCK> blocks = blocksOf(c.blocks);
        if (std::string(c.name) == "every coefficient set") {
            for (int k = 1; k < 64; ++k) {
                // Natural indexes here, not zig-zag: even ones get +k and odd ones -k, so all 63
                // AC positions are non-zero with magnitudes up to 63.
                blocks[0][k] = static_cast<JCOEF>(k % 2 == 0 ? k : -k);
            }
        }
        if (std::string(c.name) == "random blocks") {
            blocks = randomBlocks(300);
        }
        const BlockWrite reference = writeBlocks(blocks, false);
        const BlockWrite ours = writeBlocks(blocks, true);
        EXPECT_EQ(reference.refused, c.refused);
        EXPECT_EQ(ours.refused, c.refused);
        if (c.refused) {
            // Only libjpeg's code is checked, since our refusal leaves errorCode at 0.
            EXPECT_EQ(reference.errorCode, JERR_BAD_DCT_COEF);
        } else {
            ASSERT_FALSE(reference.bytes.empty());
            EXPECT_TRUE(ours.bytes == reference.bytes);
            // Coded by our coder in one part, and in two cut after every block.
            const Bytes expected = scanOf(reference.bytes);
            ASSERT_FALSE(expected.empty());
            // Every cut from after the first block to after the last, the last being the uncut
            // case.
            for (std::size_t split = 1; split <= blocks.size(); ++split) {
                SCOPED_TRACE("cut after block " + std::to_string(split));
                EXPECT_TRUE(ourScan(blocks, split) == expected);
            }
        }
    }
}

TEST(HuffmanCoding, AJoinedByteOfOnesIsFollowedByAStuffedZero) {
    struct Case {
        std::uint8_t tail;
        Bytes joined;
    };
    // The first part ends with 3 bits in its tail; the second was coded from bit 3, so its first
    // byte 0x1F leaves those bits clear: tail 101 gives 101 11111 = 0xBF, while 111 gives 0xFF,
    // which must be followed by a stuffed 0x00 before 0x34.
    const Case cases[] = {{0b101, {0x12, 0xBF, 0x34}}, {0b111, {0x12, 0xFF, 0x00, 0x34}}};
    for (const Case& c : cases) {
        convert::ScanPart first;
        convert::ScanPart second;
        first.bytes.room(1)[0] = 0x12;
        first.bytes.take(1);
        first.tail = c.tail;
        first.tailBits = 3;
        const std::span<std::uint8_t> room = second.bytes.room(2);
        room[0] = 0x1F;
        room[1] = 0x34;
        second.bytes.take(2);
        Bytes joined;
        for (const std::span<const std::uint8_t> part : convert::joinScan(first, &second)) {
            joined.insert(joined.end(), part.begin(), part.end());
        }
        EXPECT_TRUE(joined == c.joined);
    }
}

} // namespace
} // namespace kelmora
