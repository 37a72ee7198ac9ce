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

// One reader as a table is expected to hold it: its accept function and the thread it decodes on.
struct Expected {
    convert::Accept accept;
    Decoding decoding;
};

// Compares the readers with the list in order, by accept function pointer and decoding. The sizes
// are checked first with ASSERT, so the loop never reads past either.
void expectReaders(std::span<const convert::Reader> readers,
                   const std::vector<Expected>& expected) {
    ASSERT_EQ(readers.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(readers[i].accept, expected[i].accept) << readers[i].name;
        EXPECT_EQ(readers[i].decoding, expected[i].decoding) << readers[i].name;
    }
}

TEST(ReaderTable, TheSaveReadsWithItsSixReadersInTheirOrder) {
    // The save's table holds exactly these six readers, in this order, each with its thread.
    expectReaders(convert::kSaveReaders, {{&convert::acceptJpeg, Decoding::OnOwnThread},
                                          {&convert::acceptBmp, Decoding::OnCallersThread},
                                          {&convert::acceptTiff, Decoding::OnCallersThread},
                                          {&convert::acceptPng, Decoding::OnOwnThread},
                                          {&convert::acceptPcx, Decoding::OnOwnThread},
                                          {&convert::acceptPhotoCd, Decoding::OnCallersThread}});
}

// The save's six first, PNG read faster to the same rows, then the kinds and formats they leave;
// Targa, which has no signature, last.
TEST(ReaderTable, TheCommandLineReadsWithTheSavesSixAndItsOwn) {
    // Fast PNG takes the fourth place, which libpng's reader holds in the save's table; the 16-bit
    // PNG reader comes later.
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
                   {&convert::acceptGif, Decoding::OnCallersThread},
                   {&convert::acceptJxl, Decoding::OnCallersThread},
                   {&convert::acceptNetpbm, Decoding::OnCallersThread},
                   {&convert::acceptIcon, Decoding::OnCallersThread},
                   {&convert::acceptTarga, Decoding::OnCallersThread}});
    // The table the library hands out must hold the same readers in the same order, compared by
    // accept function only.
    const std::span<const convert::Reader> library = convert::commandLineReaders();
    EXPECT_TRUE(
        std::ranges::equal(library, convert::kCommandLineReaders,
                           [](const auto& a, const auto& b) { return a.accept == b.accept; }));
}

TEST(ReaderTable, EveryEntryIsNamedSniffsAndLoadsOnlyTiffHeifAndJxlOnDemand) {
    std::set<std::string> names;
    for (const convert::Reader& reader : convert::kReaderTable) {
        // insert reports a duplicate name with a false `second`, so each name must be unique
        // across the whole table.
        EXPECT_TRUE(names.insert(reader.name).second) << reader.name;
        EXPECT_NE(reader.sniff, nullptr) << reader.name;
        EXPECT_NE(reader.accept, nullptr) << reader.name;
        // Only these three readers are tied to a library: each of them must name one, and every
        // other entry none.
        const bool loads = reader.accept == &convert::acceptTiff ||
                           reader.accept == &convert::acceptHeif ||
                           reader.accept == &convert::acceptJxl;
        EXPECT_EQ(reader.library != nullptr, loads) << reader.name;
    }
}

Bytes text(const std::string& characters) {
    return {characters.begin(), characters.end()};
}

Bytes photoCdPack(std::size_t keep) {
    // Zero bytes up to the signature's offset, then the 7 signature bytes. Resizing to `keep` cuts
    // them, so keeping offset + 6 leaves the signature one byte short.
    Bytes pack(convert::kPhotoCdSignatureAt + 7, 0);
    std::copy_n(convert::kPhotoCdSignature, 7, pack.begin() + convert::kPhotoCdSignatureAt);
    pack.resize(keep);
    return pack;
}

// A Targa header: 24-bit true colour, 4 x 3, no map; with `at` set to `value`.
Bytes targaHeader(std::size_t at = 0, std::uint8_t value = 0) {
    Bytes header{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 3, 0, 24, 0};
    // An `at` of 0 means no change, so the first byte cannot be set this way.
    if (at != 0) {
        header[at] = value;
    }
    return header;
}

Bytes cutShort(Bytes bytes, std::size_t by) {
    bytes.resize(bytes.size() - by);
    return bytes;
}

// A colour-mapped Targa header: 8-bit indexes into 16 entries of 24 bits, run-length coded.
Bytes mappedTargaHeader() {
    return {0, 1, 9, 0, 0, 16, 0, 24, 0, 0, 0, 0, 4, 0, 3, 0, 8, 0x20};
}

// A byte changed, as `bytes | withByte(at, value)`.
struct ByteChange {
    std::size_t at;
    std::uint8_t value;
};
ByteChange withByte(std::size_t at, std::uint8_t value) {
    return {at, value};
}
// Takes the bytes by value, so each change yields a new copy and the fixture it came from stays as
// it was; `at` must lie inside the bytes.
Bytes operator|(Bytes bytes, ByteChange change) {
    bytes[change.at] = change.value;
    return bytes;
}

struct SniffCase {
    std::string name;
    Bytes first;
    // The readers whose sniff knows these first bytes, in the table's order.
    std::vector<std::string> readers;
};

std::vector<SniffCase> sniffCases() {
    // A format read by several readers lists each of them, in the table's order, since the test
    // gathers names in that order.
    const std::vector<std::string> jpeg = {"JPEG", "CMYK JPEG"};
    const std::vector<std::string> png = {"PNG", "PNG through ISA-L", "PNG of 16 bits"};
    const std::vector<std::string> tiff = {"TIFF"};
    return {
        {"jpeg", {0xFF, 0xD8, 0xFF, 0xE0}, jpeg},
        {"bmp", text("BM6"), {"BMP of 24 bits", "BMP of other depths"}},
        {"bitmap_array", text("BA("), {"BMP of 24 bits"}},
        {"png", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, png},
        {"png_cut_short", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A}, {}},
        {"tiff_intel", {'I', 'I', 42, 0}, tiff},
        {"tiff_motorola", {'M', 'M', 0, 42}, tiff},
        {"bigtiff_intel", {'I', 'I', 43, 0}, tiff},
        {"bigtiff_motorola", {'M', 'M', 0, 43}, tiff},
        {"tiff_of_mixed_order", {'I', 'I', 0, 42}, {}},
        {"pcx", {0x0A, 0x05, 0x01, 0x08}, {"PCX"}},
        {"photo_cd", photoCdPack(convert::kPhotoCdSignatureAt + 7), {"Photo CD"}},
        {"photo_cd_cut_in_its_signature", photoCdPack(convert::kPhotoCdSignatureAt + 6), {}},
        {"heif", text(std::string("\0\0\0\x18", 4) + "ftypheic"), {"HEIF"}},
        {"webp", text(std::string("RIFF\x10\0\0\0", 8) + "WEBPVP8 "), {"WebP"}},
        {"riff_of_another_form", text(std::string("RIFF\x10\0\0\0", 8) + "WAVEfmt "), {}},
        {"gif87a", text("GIF87a"), {"GIF"}},
        {"gif89a", text("GIF89a"), {"GIF"}},
        {"gif88a", text("GIF88a"), {}},
        {"jxl_codestream", {0xFF, 0x0A, 0xFA}, {"JPEG XL"}},
        {"jxl_container", {0, 0, 0, 0x0C, 'J', 'X', 'L', ' ', 0x0D, 0x0A, 0x87, 0x0A}, {"JPEG XL"}},
        {"jxl_container_cut_short", {0, 0, 0, 0x0C, 'J', 'X', 'L', ' ', 0x0D, 0x0A, 0x87}, {}},
        {"ppm", text("P6\n4 4\n255\n"), {"PPM, PGM and PBM"}},
        {"pgm_plain", text("P2 4 4 255"), {"PPM, PGM and PBM"}},
        {"pbm_comment_first", text("P4#made here\n"), {"PPM, PGM and PBM"}},
        {"netpbm_cut_after_its_magic", text("P6"), {}},
        {"netpbm_of_a_digit_past_6", text("P7\n"), {}},
        {"p6_without_whitespace", text("P6x"), {}},
        {"targa", targaHeader(), {"Targa"}},
        {"targa_grey_16_bits", targaHeader(2, 3) | withByte(16, 16), {"Targa"}},
        {"targa_mapped_runs_top_down", mappedTargaHeader(), {"Targa"}},
        {"targa_cut_in_its_header", cutShort(targaHeader(), 1), {}},
        {"targa_of_image_type_0", targaHeader(2, 0), {}},
        {"targa_of_image_type_4", targaHeader(2, 4), {}},
        {"targa_of_map_type_2", targaHeader(1, 2), {}},
        {"targa_mapped_without_a_map", targaHeader(2, 1) | withByte(16, 8), {}},
        // The bytes of a cursor's directory too: its reader reads the entries before it takes it.
        {"targa_map_length_without_a_map", targaHeader(5, 16), {"ICO and CUR"}},
        {"targa_map_of_12_bits", mappedTargaHeader() | withByte(7, 12), {}},
        {"targa_of_12_bits", targaHeader(16, 12), {}},
        {"targa_grey_of_24_bits", targaHeader(2, 3), {}},
        {"targa_of_width_0", targaHeader(12, 0), {}},
        {"targa_of_height_0", targaHeader(14, 0), {}},
        {"targa_of_reserved_interlacing", targaHeader(17, 0xC0), {}},
        {"icon", {0, 0, 1, 0, 1, 0}, {"ICO and CUR"}},
        {"cursor", {0, 0, 2, 0, 0, 1}, {"ICO and CUR"}},
        {"icon_of_no_entries", {0, 0, 1, 0, 0, 0}, {}},
        {"directory_of_type_3", {0, 0, 3, 0, 1, 0}, {}},
        {"icon_cut_in_its_count", {0, 0, 1, 0, 1}, {}},
        {"text", text("hello world"), {}},
        {"nothing", {}, {}},
    };
}

// Each sniff case runs as a test of its own.
class ReaderSniff : public ::testing::TestWithParam<SniffCase> {};

TEST_P(ReaderSniff, KnowsTheFirstBytesOfItsFormatOnly) {
    std::vector<std::string> knowing;
    for (const convert::Reader& reader : convert::kReaderTable) {
        // Every reader's sniff sees the same first bytes, and the names of those that know them
        // are gathered in table order. A sniff that knows another format's bytes, or misses its
        // own, changes the list.
        if (reader.sniff(GetParam().first)) {
            knowing.push_back(reader.name);
        }
    }
    EXPECT_EQ(knowing, GetParam().readers);
}

// Each test is named after its case's name.
INSTANTIATE_TEST_SUITE_P(Table, ReaderSniff, ::testing::ValuesIn(sniffCases()),
                         [](const auto& info) { return info.param.name; });

// The same readers with no sniff: every one of them tried on every file.
template <std::size_t N>
std::array<convert::Reader, N> unsniffed(const std::array<convert::Reader, N>& readers) {
    // A copy, so the tables themselves keep their sniffs.
    std::array<convert::Reader, N> tried = readers;
    for (convert::Reader& reader : tried) {
        reader.sniff = nullptr;
    }
    return tried;
}

struct Answer {
    imaging::Verdict verdict;
    std::string reason;
    // Two answers match only where both the verdict and the reason text do.
    bool operator==(const Answer&) const = default;
};

Answer answerOf(const Bytes& bytes, std::span<const convert::Reader> readers) {
    // fmemopen reads the vector's bytes in place; the const_cast only meets its signature, and
    // "rb" keeps the file read-only.
    std::FILE* file = fmemopen(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), "rb");
    if (file == nullptr) {
        // A failure to open is an answer of its own, so the comparison still runs.
        return {imaging::Verdict::Failed, "fmemopen"};
    }
    convert::SourceFile source{
        file, bytes.size(), {.metadata = true, .alpha = true, .thumbnailBox = {}, .threads = 0}};
    convert::Accepted accepted = convert::acceptSource(source, readers);
    // The verdict and the reason are copied out before the accepted reader is released.
    const Answer answer{accepted.verdict(), accepted.reason()};
    // Releasing the accepted reader before fclose keeps the file open while it is freed.
    accepted = imaging::notThisFormat(""); // the rows go before their file
    std::fclose(file);
    return answer;
}

std::vector<fs::path> filesUnder(const fs::path& folder) {
    std::vector<fs::path> files;
    // A folder that does not exist gives no files, so the test still runs without fixtures or a
    // corpus.
    if (fs::is_directory(folder)) {
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (entry.is_regular_file()) {
                files.push_back(entry.path());
            }
        }
    }
    // Sorted, so a source's index in a failure message names the same file on every run.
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
        testing::netpbm(4, 4, 3, 255, false, [](int x, int y, int c) { return x + y + c; }),
        testing::pbm(4, 4, true, [](int x, int) { return x == 1; }),
        testing::targa(4, 4, 24,
                       [](int, int) {
                           return Rgb{1, 2, 3};
                       }),
        testing::targaMapped(
            4, 4, {{1, 2, 3}}, [](int x, int) { return x; }, true),
        testing::bmpIndexed(4, 4, 4, {{1, 2, 3}}, [](int, int) { return 0; }),
        testing::bmpRle(4, 4, 8, {{1, 2, 3}},
                        testing::rleCodes(4, 4, 8, [](int, int) { return 0; })),
        testing::bmp16(4, 4, [](int, int) { return std::uint16_t{0x7FFF}; }),
        testing::iconFile({{16, 16, 0,
                            [](int, int) {
                                return Rgb{1, 2, 3};
                            },
                            [](int, int) { return false; }}}),
        testing::iconFile({{16, 16, 0,
                            [](int, int) {
                                return Rgb{1, 2, 3};
                            },
                            [](int, int) { return false; }}},
                          true),
        Bytes(convert::kPhotoCdSmallestFile, 0),
        Bytes{'h', 'e', 'l', 'l', 'o'},
        Bytes{},
    };
    // Every fixture file and every peer corpus file is added too, so real files are compared as
    // well as built ones.
    for (const fs::path& file : filesUnder(fs::path(KELMORA_SOURCE_DIR) / "tests/fixtures")) {
        sources.push_back(testing::contentOf(file));
    }
    for (const fs::path& file : filesUnder(KELMORA_PEER_CORPUS)) {
        sources.push_back(testing::contentOf(file));
    }
    // The list above holds 18 sources, so at least 13 must come from the fixtures or the corpus.
    ASSERT_GT(sources.size(), 30u);
    // The same two tables with every sniff removed, so every reader is tried in turn on each
    // source.
    const auto everySaveReader = unsniffed(convert::kSaveReaders);
    const auto everyCommandLineReader = unsniffed(convert::kCommandLineReaders);
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const Bytes& bytes = sources[i];
        // Each source is compared under both tables, sniffed and unsniffed; the index names the
        // source whose answer differs.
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
    // Overwrites the three version bytes that follow "GIF". "8\0\0" gives a one-digit version
    // followed by two zero bytes.
    std::copy_n(GetParam().version, 3, gif.begin() + 3);
    // The canvas decoder must read exactly the versions the converter reads.
    EXPECT_EQ(imaging::decodeCanvasPicture(gif).ready(), GetParam().read);
    const Answer answer = answerOf(gif, convert::kCommandLineReaders);
    if (GetParam().read) {
        EXPECT_EQ(answer.verdict, imaging::Verdict::Ready) << answer.reason;
    } else {
        // A refused version must come back as no format at all, with this exact reason, rather
        // than as a failure of the GIF reader.
        EXPECT_EQ(answer, (Answer{imaging::Verdict::NotThisFormat, "no reader knows this format"}));
    }
}

// Each case's name becomes its test's name.
INSTANTIATE_TEST_SUITE_P(Table, GifVersion,
                         ::testing::Values(GifVersionCase{"gif87a", "87a", true},
                                           GifVersionCase{"gif89a", "89a", true},
                                           GifVersionCase{"gif88a", "88a", false},
                                           GifVersionCase{"gif8_without_a_version", "8\0\0", false},
                                           GifVersionCase{"gif90a", "90a", false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kelmora
