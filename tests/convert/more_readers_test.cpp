// SPDX-License-Identifier: MIT
// The command line's readers beyond ConvertImageFile's, through the conversion core: each
// committed fixture (tests/fixtures/README.md says how each was made) converted and held to a
// reference decode by another program; its metadata carried; and files that claim more than
// their bytes can hold refused at once.
#include "convert/conversion.h"
#include "convert/readers/reader_table.h"
#include "tests/support/bomb_files.h"
#include "tests/support/image_fixtures.h"

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <jpeglib.h>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <unistd.h>

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;

// Fixtures are found from the source tree rather than the working folder, so the tests read the
// same committed files wherever they run.
fs::path fixture(const std::string& name) {
    return fs::path(KELMORA_SOURCE_DIR) / "tests" / "fixtures" / name;
}

// A file that cannot be opened gives no bytes rather than an error, so a missing fixture shows up
// as an empty or undecodable result in the test that uses it.
Bytes contentOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A width of 0 means nothing was read; the caller checks for it instead of getting an error.
struct Picture {
    int width = 0;
    int height = 0;
    Bytes rgb; // 3 bytes a pixel, top row first
};

// A reference PNG's pixels as RGB, read by the converter's own PNG reader (the references are
// 8-bit RGB, grey or palette PNGs without alpha).
Picture readPng(const fs::path& path) {
    Picture picture;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    // An unopenable reference leaves the picture at 0 by 0, which the reader test's ASSERT_GT on
    // the width catches.
    if (file == nullptr) {
        return picture;
    }
    convert::SourceFile source{file, fs::file_size(path), {}};
    // If the PNG reader refuses the file, the picture stays empty but the file is still closed
    // below.
    if (auto accepted = convert::acceptPng(source)) {
        convert::RowSource& rows = **accepted;
        picture.width = rows.width;
        picture.height = rows.height;
        // One row buffer sized for the reader's pixel form, reused for every row.
        Bytes row(static_cast<std::size_t>(rows.width) * convert::bytesPerPixel(rows.form));
        // The loop also stops at the first row that fails to read, leaving rgb shorter than width
        // times height times 3.
        for (int y = 0; y < rows.height && rows.readRow(row); ++y) {
            for (int x = 0; x < rows.width; ++x) {
                if (rows.form == convert::PixelForm::Colour) {
                    picture.rgb.insert(picture.rgb.end(), &row[3 * x], &row[3 * x] + 3);
                } else if (rows.form == convert::PixelForm::Indexed) {
                    // Palette images give one index byte a pixel, looked up here in the reader's
                    // palette.
                    const convert::PaletteEntry& entry = rows.palette[row[x]];
                    picture.rgb.insert(picture.rgb.end(), {entry.red, entry.green, entry.blue});
                } else {
                    picture.rgb.insert(picture.rgb.end(), {row[x], row[x], row[x]});
                }
            }
        }
    }
    // The accepted reader has gone out of scope at the end of the if, so nothing reads from the
    // file once it is closed.
    std::fclose(file);
    return picture;
}

// The manager must stay the first member: libjpeg's err pointer points at it, and jumpBack casts
// that pointer back to the whole struct.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// Stands in for libjpeg's default error_exit, which ends the process, and returns control to the
// setjmp in readJpeg.
[[noreturn]] void jumpBack(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

// The JPEG decoded to RGB, with its ICC profile and the payload of its EXIF APP1 segment.
struct DecodedJpeg {
    Picture picture;
    Bytes icc;
    Bytes exifSegment;
};

DecodedJpeg readJpeg(const Bytes& bytes) {
    DecodedJpeg decoded;
    jpeg_decompress_struct info{};
    JpegErrors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = &jumpBack;
    // Any libjpeg error lands here with a nonzero value. The decoder is destroyed and an empty
    // result returned, so an unreadable JPEG looks like a 0 by 0 picture with no metadata.
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_decompress(&info);
        return {};
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), bytes.size());
    // Markers are kept only if saving is asked for before jpeg_read_header. APP1 is kept for EXIF
    // and APP2 for the ICC profile, which jpeg_read_icc_profile assembles from the saved APP2
    // markers.
    jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&info, TRUE);
    JOCTET* icc = nullptr;
    unsigned int iccSize = 0;
    // libjpeg allocates the profile with malloc, so it is copied out and then freed here.
    if (jpeg_read_icc_profile(&info, &icc, &iccSize)) {
        decoded.icc.assign(icc, icc + iccSize);
        std::free(icc);
    }
    for (jpeg_saved_marker_ptr m = info.marker_list; m != nullptr; m = m->next) {
        // Only an APP1 whose first 6 bytes are "Exif" and two zero bytes counts; what follows them
        // is the TIFF data that exifOrientation parses. If there are several, the last one wins.
        if (m->marker == JPEG_APP0 + 1 && m->data_length >= 6 &&
            std::string_view(reinterpret_cast<const char*>(m->data), 6) ==
                std::string_view("Exif\0\0", 6)) {
            decoded.exifSegment.assign(m->data + 6, m->data + m->data_length);
        }
    }
    // Set after the header and before decompression starts, so greyscale JPEGs also come out as
    // three channels.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    Picture& picture = decoded.picture;
    picture.width = static_cast<int>(info.output_width);
    picture.height = static_cast<int>(info.output_height);
    picture.rgb.resize(static_cast<std::size_t>(picture.width) * picture.height * 3);
    while (info.output_scanline < info.output_height) {
        // Each scanline is decoded straight into its place in rgb. For a width of 10, scanline 2
        // starts at byte 2 × 10 × 3 = 60.
        JSAMPROW row =
            &picture.rgb[static_cast<std::size_t>(info.output_scanline) * picture.width * 3];
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return decoded;
}

// The EXIF orientation (tag 0x0112 in the first IFD), or 0 without one.
int exifOrientation(const Bytes& tiff) {
    // Eight bytes is the smallest TIFF header: byte order (2), magic (2) and the offset of the
    // first IFD (4).
    if (tiff.size() < 8) {
        return 0;
    }
    // Byte order "II" is little-endian; anything else is read as big-endian.
    const bool little = tiff[0] == 'I';
    // Reads size bytes at at without a bounds check, so callers must check first. For big-endian
    // bytes 00 06 with size 2, i = 0 takes tiff[at+1] = 6 and i = 1 takes tiff[at] = 0 shifted by
    // 8, giving 6.
    auto read = [&](std::size_t at, int size) {
        std::uint32_t value = 0;
        for (int i = 0; i < size; ++i) {
            const std::uint32_t byte =
                tiff[at + static_cast<std::size_t>(little ? i : size - 1 - i)];
            value |= byte << (8 * i);
        }
        return value;
    };
    const std::size_t ifd = read(4, 4);
    // The 2-byte entry count must fit before it is read.
    if (ifd + 2 > tiff.size()) {
        return 0;
    }
    const std::uint32_t count = read(ifd, 2);
    // Entries are 12 bytes each, after the count. The loop stops at the count or at the first
    // entry that would run past the end, which also keeps read(entry + 8, 2) inside the buffer.
    for (std::uint32_t i = 0; i < count && ifd + 2 + 12 * (i + 1) <= tiff.size(); ++i) {
        const std::size_t entry = ifd + 2 + 12 * i;
        if (read(entry, 2) == 0x0112) {
            // Orientation is a SHORT, stored in the first two bytes of the entry's 4-byte value
            // field.
            return static_cast<int>(read(entry + 8, 2));
        }
    }
    return 0;
}

struct Converted {
    convert::ConversionResult result;
    Bytes jpeg;
};

Converted convertFixture(const std::string& name, bool keepMetadata,
                         std::optional<convert::Background> background) {
    // The process id in the name keeps test processes running at the same time from writing the
    // same file. Within one process, each call reuses the name and removes the file before
    // returning.
    const fs::path target =
        fs::temp_directory_path() / ("kelmora-more-readers-" + std::to_string(::getpid()) + ".jpg");
    const int source = ::open(fixture(name).c_str(), O_RDONLY | O_CLOEXEC);
    Converted converted;
    // -1 never equals kConverted, so the caller's ASSERT_EQ fails on an unopenable fixture.
    if (source < 0) {
        converted.result.code = -1;
        return converted;
    }
    convert::ReplacementSink sink(target.string());
    convert::EncoderSettings settings;
    // Quality 95 with luma sampling 1 by 1 is the 4:4:4 JPEG that the tolerances in ReaderCase are
    // set for.
    settings.quality = 95;
    settings.lumaSamplingH = 1;
    settings.lumaSamplingV = 1;
    converted.result =
        convert::convert(source, sink, settings,
                         {convert::kCommandLineReaders, keepMetadata, background, std::nullopt});
    ::close(source);
    // Read even when conversion failed; then there is no file and the bytes are empty, and
    // readJpeg returns an empty picture.
    converted.jpeg = contentOf(target);
    fs::remove(target);
    return converted;
}

// A fixture, the picture another program decodes from it, and how far the converter's JPEG
// (quality 95, 4:4:4) may stray from it: the most mean absolute difference in any one channel.
struct ReaderCase {
    std::string name;
    std::string fixture;
    std::string reference;
    double tolerance;
    // With no background, the reader keeps the colours stored under transparent pixels.
    std::optional<convert::Background> background = std::nullopt;
};

const convert::Background kWhite{255, 255, 255};

const ReaderCase kReaderCases[] = {
    {"LossyWebp", "lossy.webp", "lossy.png", 3.0},
    // Without a background: the colours stored under the transparent pixels.
    {"LosslessWebpWithAlpha", "lossless-alpha.webp", "lossless-alpha.png", 2.0},
    {"LosslessWebpOverWhite", "lossless-alpha.webp", "lossless-alpha-on-white.png", 2.0, kWhite},
    // The first frame at +8+6 on its canvas: black around it, or the background given.
    {"AnimatedWebpFirstFrame", "animated.webp", "animated.png", 3.0},
    {"AnimatedWebpOverWhite", "animated.webp", "animated-on-white.png", 3.0, kWhite},
    {"WebpWithMetadata", "icc-exif.webp", "lossy.png", 3.0},
    {"GifFirstFrameOverWhite", "two-frames.gif", "two-frames-on-white.png", 2.0, kWhite},
    {"InterlacedGif", "interlaced.gif", "interlaced.png", 4.0},
};

// gtest prints this instead of the raw struct when a case fails.
void PrintTo(const ReaderCase& c, std::ostream* out) {
    *out << c.fixture;
}

class MoreReaders : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(MoreReaders, ConvertCloseToTheReferenceDecode) {
    const ReaderCase& c = GetParam();
    const Converted converted = convertFixture(c.fixture, false, c.background);
    ASSERT_EQ(converted.result.code, kConverted) << converted.result.reason;
    const Picture jpeg = readJpeg(converted.jpeg).picture;
    const Picture reference = readPng(fixture(c.reference));
    // Without this check, two empty pictures would pass the size checks and compare nothing.
    ASSERT_GT(reference.width, 0) << c.reference;
    ASSERT_EQ(jpeg.width, reference.width);
    ASSERT_EQ(jpeg.height, reference.height);
    std::array<double, 3> difference{};
    for (std::size_t i = 0; i < jpeg.rgb.size(); ++i) {
        // Samples are interleaved R, G, B, so i % 3 is the channel. Widening to int keeps the
        // difference signed.
        difference[i % 3] += std::abs(int{jpeg.rgb[i]} - int{reference.rgb[i]});
    }
    // The mean per channel is its sum over the pixel count. For 100 by 100 pixels, each red sample
    // 2 off gives 20000 / 10000 = 2.0.
    const double pixels = static_cast<double>(jpeg.width) * jpeg.height;
    for (int channel = 0; channel < 3; ++channel) {
        EXPECT_LE(difference[static_cast<std::size_t>(channel)] / pixels, c.tolerance)
            << "channel " << channel;
    }
}

// Each instance is named after its case's name field.
INSTANTIATE_TEST_SUITE_P(Fixtures, MoreReaders, ::testing::ValuesIn(kReaderCases),
                         [](const auto& info) { return info.param.name; });

TEST(MoreReadersMetadata, WebpIccProfileAndOrientationReachTheJpeg) {
    // Conversion with metadata kept must carry the fixture's ICC profile byte for byte and an EXIF
    // orientation of 6.
    const Converted converted = convertFixture("icc-exif.webp", true, std::nullopt);
    ASSERT_EQ(converted.result.code, kConverted) << converted.result.reason;
    const DecodedJpeg jpeg = readJpeg(converted.jpeg);
    EXPECT_EQ(jpeg.icc, contentOf(fixture("adobe-rgb-compatible.icc")));
    EXPECT_EQ(exifOrientation(jpeg.exifSegment), 6);

    // The same file without metadata and without a background: neither the ICC profile nor the
    // EXIF segment may appear.
    const DecodedJpeg stripped = readJpeg(convertFixture("icc-exif.webp", false, {}).jpeg);
    EXPECT_TRUE(stripped.icc.empty());
    EXPECT_TRUE(stripped.exifSegment.empty());
}

// Keeps at most size bytes; a shorter file is left whole.
Bytes prefixOf(const std::string& name, std::size_t size) {
    Bytes bytes = contentOf(fixture(name));
    bytes.resize(std::min(bytes.size(), size));
    return bytes;
}

struct RefusalCase {
    std::string name;
    // Built when the test runs, not when the table is set up.
    std::function<Bytes()> bytes;
    imaging::Verdict verdict;
    std::string reason;
};

// 65536 is one past the side cap. 65535 by 65535 is inside the caps on each side but is
// 4,294,836,225 pixels in all, past 268,435,456.
const RefusalCase kRefusals[] = {
    {"WebpHeaderCutShort", [] { return prefixOf("lossy.webp", 30); }, imaging::Verdict::Failed,
     "WebP cut short, or its RIFF size damaged"},
    {"WebpCanvasBeyondTheCaps", [] { return testing::webpCanvasClaiming(65536, 2); },
     imaging::Verdict::OverCaps,
     "WebP larger than the picture caps (65,535 pixels a side, 268,435,456 in all)"},
    {"GifHeaderCutShort", [] { return prefixOf("two-frames.gif", 10); }, imaging::Verdict::Failed,
     "GIF header unreadable"},
    {"GifScreen65535SquareOfOnePixel", [] { return testing::gifScreenClaiming(65535, 65535); },
     imaging::Verdict::OverCaps,
     "GIF screen larger than the picture caps (65,535 pixels a side, 268,435,456 in all)"},
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.name;
}

class MoreReadersRefuse : public ::testing::TestWithParam<RefusalCase> {};

// Refused from the header alone, saying why. (The bombs among such files are in the bomb table,
// and what refusing them costs is measured by bomb_bench.)
TEST_P(MoreReadersRefuse, SayingWhy) {
    const Bytes bytes = GetParam().bytes();
    // fmemopen takes a non-const buffer. The stream is opened "rb" and only read from.
    std::FILE* file = fmemopen(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), "rb");
    ASSERT_NE(file, nullptr);
    convert::SourceFile source{
        file, bytes.size(), {.metadata = true, .alpha = true, .thumbnailBox = {}, .threads = 0}};
    // Tries every command-line reader. Both the verdict and the exact reason text must match.
    const convert::Accepted accepted = convert::acceptSource(source, convert::kCommandLineReaders);
    std::fclose(file);
    EXPECT_EQ(accepted.verdict(), GetParam().verdict);
    EXPECT_EQ(accepted.reason(), GetParam().reason);
}

// The WebP container's reserved flag bits are for later versions: readers ignore them.
TEST(MoreReadersWebp, ReservedFlagsAreIgnored) {
    Bytes bytes = contentOf(fixture("icc-exif.webp"));
    // Bytes 12 to 15 are the first chunk's tag after the 12-byte RIFF header. The test only makes
    // sense for the extended VP8X header.
    ASSERT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 16), "VP8X");
    // Byte 20 is the first VP8X flags byte, right after the chunk's tag and size. 0xC1 sets its
    // two top bits and its lowest bit, the reserved ones, and leaves the ICC, alpha, EXIF, XMP and
    // animation flags as they were.
    bytes[20] |= 0xC1;
    std::FILE* file = fmemopen(bytes.data(), bytes.size(), "rb");
    ASSERT_NE(file, nullptr);
    convert::SourceFile source{file, bytes.size(), {}};
    const convert::Accepted accepted = convert::acceptSource(source, convert::kCommandLineReaders);
    EXPECT_TRUE(accepted.ready()) << accepted.reason();
    std::fclose(file);
}

INSTANTIATE_TEST_SUITE_P(Files, MoreReadersRefuse, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return info.param.name; });

} // namespace
} // namespace kelmora
