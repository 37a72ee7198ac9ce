// SPDX-License-Identifier: MIT
// EXIF blocks as cameras write them, built and read back with libexif: one spread over several
// APP1 segments is left out whole, and a thumbnail's block gives the thumbnail's pixel size.
#include "convert/conversion.h"
#include "convert/exif_dimensions.h"
#include "convert/readers/exif_extent.h"
#include "convert/readers/reader_table.h"
#include "tests/support/colour_fixtures.h"
#include "tests/support/noise.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <libexif/exif-data.h>
#include <libexif/exif-utils.h>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace kelmora {
namespace {

using testing::Bytes;

constexpr std::size_t kLargestExif = 65527; // an APP1 segment's room after "Exif\0\0"
const Bytes kExifIdentifier{'E', 'x', 'i', 'f', 0, 0};
constexpr int kOrientation = 6;
constexpr char kMake[] = "Kelmora test camera";
// A tag of no standard, as a camera's own software writes.
constexpr auto kPrivateTag = static_cast<ExifTag>(0xC7F1);

struct DataRelease {
    void operator()(ExifData* data) const { exif_data_unref(data); }
};
using ExifDataPtr = std::unique_ptr<ExifData, DataRelease>;

using testing::noiseAt;

// A JPEG of noise, which compresses poorly: `width` decides how large the thumbnail is.
Bytes thumbnailJpeg(int width) {
    return testing::jpegWith(
        width, width * 3 / 4, 3,
        [](int x, int y) {
            return std::vector<std::uint8_t>{noiseAt(x, y, 0), noiseAt(x, y, 1), noiseAt(x, y, 2)};
        },
        {}, {}, 100);
}

void addEntry(ExifData* data, ExifIfd ifd, ExifTag tag, ExifFormat format, const Bytes& value) {
    ExifMem* mem = exif_mem_new_default();
    ExifEntry* entry = exif_entry_new_mem(mem);
    entry->tag = tag;
    entry->format = format;
    entry->size = static_cast<unsigned int>(value.size());
    entry->components = value.size() / exif_format_get_size(format);
    entry->data = static_cast<unsigned char*>(exif_mem_alloc(mem, entry->size));
    std::memcpy(entry->data, value.data(), value.size());
    exif_content_add_entry(data->ifd[ifd], entry);
    exif_entry_unref(entry);
    exif_mem_unref(mem);
}

void addNumber(ExifData* data, ExifIfd ifd, ExifTag tag, ExifFormat format, int value) {
    Bytes bytes(exif_format_get_size(format));
    const ExifByteOrder order = exif_data_get_byte_order(data);
    if (format == EXIF_FORMAT_SHORT) {
        exif_set_short(bytes.data(), order, static_cast<ExifShort>(value));
    } else {
        exif_set_long(bytes.data(), order, static_cast<ExifLong>(value));
    }
    addEntry(data, ifd, tag, format, bytes);
}

struct CameraExif {
    ExifByteOrder order = EXIF_BYTE_ORDER_INTEL;
    // The pixel size the Exif IFD gives, as SHORT or LONG.
    int width = 0;
    int height = 0;
    ExifFormat sizeFormat = EXIF_FORMAT_SHORT;
    // ImageWidth and ImageLength in IFD0 as well, as a TIFF-minded writer puts them.
    bool sizeInIfd0 = false;
    Bytes thumbnail = {};
};

// The block as libexif saves it, from its TIFF header on: IFD0 with the make and orientation,
// the Exif IFD with the pixel size, IFD1 with the thumbnail.
Bytes cameraExif(const CameraExif& shape) {
    const ExifDataPtr data(exif_data_new());
    exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_set_byte_order(data.get(), shape.order);
    addEntry(data.get(), EXIF_IFD_0, EXIF_TAG_MAKE, EXIF_FORMAT_ASCII,
             Bytes(kMake, kMake + sizeof kMake));
    addNumber(data.get(), EXIF_IFD_0, EXIF_TAG_ORIENTATION, EXIF_FORMAT_SHORT, kOrientation);
    addEntry(data.get(), EXIF_IFD_0, kPrivateTag, EXIF_FORMAT_UNDEFINED, Bytes(40, 'p'));
    if (shape.sizeInIfd0) {
        addNumber(data.get(), EXIF_IFD_0, EXIF_TAG_IMAGE_WIDTH, shape.sizeFormat, shape.width);
        addNumber(data.get(), EXIF_IFD_0, EXIF_TAG_IMAGE_LENGTH, shape.sizeFormat, shape.height);
    }
    addNumber(data.get(), EXIF_IFD_EXIF, EXIF_TAG_PIXEL_X_DIMENSION, shape.sizeFormat, shape.width);
    addNumber(data.get(), EXIF_IFD_EXIF, EXIF_TAG_PIXEL_Y_DIMENSION, shape.sizeFormat,
              shape.height);
    if (!shape.thumbnail.empty()) {
        addNumber(data.get(), EXIF_IFD_1, EXIF_TAG_COMPRESSION, EXIF_FORMAT_SHORT, 6);
        data->data = static_cast<unsigned char*>(std::malloc(shape.thumbnail.size()));
        std::memcpy(data->data, shape.thumbnail.data(), shape.thumbnail.size());
        data->size = static_cast<unsigned int>(shape.thumbnail.size());
    }
    unsigned char* saved = nullptr;
    unsigned int size = 0;
    exif_data_save_data(data.get(), &saved, &size);
    Bytes block(saved + kExifIdentifier.size(), saved + size);
    std::free(saved);
    return block;
}

// The block as libexif reads it, every tag kept; null where it reads nothing.
ExifDataPtr loaded(const Bytes& block) {
    Bytes segment = kExifIdentifier;
    segment.insert(segment.end(), block.begin(), block.end());
    ExifDataPtr data(exif_data_new());
    exif_data_unset_option(data.get(), EXIF_DATA_OPTION_IGNORE_UNKNOWN_TAGS);
    exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_load_data(data.get(), segment.data(), static_cast<unsigned int>(segment.size()));
    for (ExifContent* ifd : data->ifd) {
        if (ifd->count > 0) {
            return data;
        }
    }
    return nullptr;
}

// A SHORT or LONG tag's value; nothing where the directory does not hold it.
std::optional<long> valueOf(ExifData* data, ExifIfd ifd, ExifTag tag) {
    ExifEntry* entry = exif_content_get_entry(data->ifd[ifd], tag);
    if (entry == nullptr) {
        return std::nullopt;
    }
    const ExifByteOrder order = exif_data_get_byte_order(data);
    return entry->format == EXIF_FORMAT_SHORT ? long{exif_get_short(entry->data, order)}
                                              : long{exif_get_long(entry->data, order)};
}

// Every entry of every directory but the pixel size's: its form and bytes, by directory and tag.
std::map<std::pair<int, int>, std::pair<int, Bytes>> otherEntries(ExifData* data) {
    std::map<std::pair<int, int>, std::pair<int, Bytes>> entries;
    for (int ifd = 0; ifd < EXIF_IFD_COUNT; ++ifd) {
        for (unsigned i = 0; i < data->ifd[ifd]->count; ++i) {
            const ExifEntry* entry = data->ifd[ifd]->entries[i];
            entries[{ifd, entry->tag}] = {entry->format,
                                          Bytes(entry->data, entry->data + entry->size)};
        }
    }
    for (const auto tag : {EXIF_TAG_PIXEL_X_DIMENSION, EXIF_TAG_PIXEL_Y_DIMENSION}) {
        entries.erase({EXIF_IFD_EXIF, tag});
    }
    for (const auto tag : {EXIF_TAG_IMAGE_WIDTH, EXIF_TAG_IMAGE_LENGTH}) {
        entries.erase({EXIF_IFD_0, tag});
    }
    return entries;
}

// The JPEG with APP1 segments of these payloads after its JFIF segment.
Bytes withApp1Segments(const Bytes& jpeg, const std::vector<Bytes>& payloads) {
    const std::size_t afterJfif = 4 + (std::size_t{jpeg[4]} << 8 | jpeg[5]);
    Bytes out(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(afterJfif));
    for (const Bytes& payload : payloads) {
        const std::size_t length = payload.size() + 2;
        out.insert(out.end(), {0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8),
                               static_cast<std::uint8_t>(length)});
        out.insert(out.end(), payload.begin(), payload.end());
    }
    out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(afterJfif), jpeg.end());
    return out;
}

Bytes segmentOf(const Bytes& head, Bytes::const_iterator from, Bytes::const_iterator to) {
    Bytes segment = head;
    segment.insert(segment.end(), from, to);
    return segment;
}

std::vector<std::uint8_t> colourAt(int x, int y) {
    return {static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 4), 120};
}

struct Converted {
    convert::ConversionResult result;
    testing::DecodedJpeg jpeg;
    // What the JPEG reader said of a JPEG source's EXIF block.
    const char* exifLeftOut = nullptr;
    // The conversion's notes to its caller.
    std::vector<std::string> notes;
};

Converted convertInMemory(const Bytes& source, std::optional<convert::PictureSize> maxSize) {
    Converted converted;
    std::FILE* file = fmemopen(const_cast<std::uint8_t*>(source.data()), source.size(), "rb");
    {
        convert::SourceFile opened{file, source.size(), {true, false, {}}};
        const convert::Accepted accepted = convert::acceptJpeg(opened);
        if (accepted) {
            converted.exifLeftOut = (*accepted)->metadata.exifLeftOut;
        }
    }
    std::fclose(file);
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    convert::StreamSink sink(out);
    convert::ReadingSettings reading{convert::kCommandLineReaders, true, std::nullopt, maxSize};
    reading.onMessage = [&](convert::MessageKind kind, const char* text) {
        if (kind == convert::MessageKind::Note) {
            converted.notes.emplace_back(text);
        }
    };
    converted.result = convert::convertStream(
        convert::Stream(fmemopen(const_cast<std::uint8_t*>(source.data()), source.size(), "rb")),
        source.size(), sink, {}, reading);
    std::fclose(out);
    converted.jpeg = testing::decodeJpeg(Bytes(buffer, buffer + size));
    std::free(buffer);
    return converted;
}

struct SpreadCase {
    const char* name;
    ExifByteOrder order;
    // Noise this wide makes the thumbnail; a wide one needs a second segment.
    int thumbnailWidth;
    // The continuation segment begins "Exif\0\0" as the first does; else it holds only the rest.
    bool continuationNamed;
    // Null: the block is kept as it is.
    const char* leftOut;
};

class SpreadExif : public ::testing::TestWithParam<SpreadCase> {};

TEST_P(SpreadExif, IsLeftOutWhole) {
    const SpreadCase& c = GetParam();
    const Bytes exif = cameraExif({.order = c.order,
                                   .width = 64,
                                   .height = 48,
                                   .thumbnail = thumbnailJpeg(c.thumbnailWidth)});
    const Bytes jpeg = testing::jpegWith(64, 48, 3, colourAt, {}, {});
    std::vector<Bytes> segments;
    if (exif.size() <= kLargestExif) {
        segments.push_back(segmentOf(kExifIdentifier, exif.begin(), exif.end()));
    } else {
        const auto cut = exif.begin() + kLargestExif;
        segments.push_back(segmentOf(kExifIdentifier, exif.begin(), cut));
        segments.push_back(
            segmentOf(c.continuationNamed ? kExifIdentifier : Bytes{}, cut, exif.end()));
    }
    ASSERT_EQ(segments.size(), c.leftOut ? 2U : 1U) << exif.size();
    const Converted converted = convertInMemory(withApp1Segments(jpeg, segments), std::nullopt);
    ASSERT_EQ(converted.result.code, kConverted) << converted.result.reason;
    EXPECT_STREQ(converted.exifLeftOut, c.leftOut);
    EXPECT_EQ(converted.jpeg.exif, c.leftOut ? Bytes{} : exif);
    // The caller hears it as a note (--verbose says it).
    EXPECT_EQ(converted.notes,
              c.leftOut ? std::vector<std::string>{c.leftOut} : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Jpeg, SpreadExif,
    ::testing::Values(SpreadCase{"TwoNamedSegments", EXIF_BYTE_ORDER_INTEL, 240, true,
                                 "the EXIF block spans several APP1 segments and was left out"},
                      SpreadCase{"ContinuationWithoutItsName", EXIF_BYTE_ORDER_MOTOROLA, 240, false,
                                 "the EXIF block points past its APP1 segment and was left out"},
                      // Its sub-IFD, next IFD and thumbnail all lie within the one segment.
                      SpreadCase{"BigEndianWithAThumbnailInOneSegment", EXIF_BYTE_ORDER_MOTOROLA,
                                 48, false, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

struct ThumbnailCase {
    const char* name;
    bool png;
    convert::PictureSize picture;
    CameraExif exif;
    convert::PictureSize maxSize;
    convert::PictureSize written;
};

class ThumbnailExif : public ::testing::TestWithParam<ThumbnailCase> {};

TEST_P(ThumbnailExif, GivesTheSizeOfTheJpegWritten) {
    const ThumbnailCase& c = GetParam();
    CameraExif shape = c.exif;
    shape.thumbnail = thumbnailJpeg(32);
    const Bytes exif = cameraExif(shape);
    const Bytes source =
        c.png ? testing::pngWith(
                    c.picture.width, c.picture.height, 8,
                    [](int x, int y) {
                        return std::array<std::uint16_t, 3>{static_cast<std::uint16_t>(x * 1024),
                                                            static_cast<std::uint16_t>(y * 1024),
                                                            0x7878};
                    },
                    {}, exif)
              : testing::jpegWith(c.picture.width, c.picture.height, 3, colourAt, {}, exif);

    const Converted converted = convertInMemory(source, c.maxSize);
    ASSERT_EQ(converted.result.code, kConverted) << converted.result.reason;
    const int width = converted.jpeg.width;
    const int height = converted.jpeg.height;
    ASSERT_EQ((convert::PictureSize{width, height}), c.written);
    if (c.written == c.picture) {
        // Whatever size the block gives, it goes as it came.
        EXPECT_EQ(converted.jpeg.exif, exif);
        return;
    }
    const ExifDataPtr data = loaded(converted.jpeg.exif);
    ASSERT_TRUE(data);
    EXPECT_EQ(valueOf(data.get(), EXIF_IFD_EXIF, EXIF_TAG_PIXEL_X_DIMENSION), width);
    EXPECT_EQ(valueOf(data.get(), EXIF_IFD_EXIF, EXIF_TAG_PIXEL_Y_DIMENSION), height);
    EXPECT_EQ(valueOf(data.get(), EXIF_IFD_0, EXIF_TAG_IMAGE_WIDTH),
              shape.sizeInIfd0 ? std::optional<long>(width) : std::nullopt);
    EXPECT_EQ(valueOf(data.get(), EXIF_IFD_0, EXIF_TAG_IMAGE_LENGTH),
              shape.sizeInIfd0 ? std::optional<long>(height) : std::nullopt);
    EXPECT_EQ(valueOf(data.get(), EXIF_IFD_0, EXIF_TAG_ORIENTATION), kOrientation);
    // Every other tag, a private one too, and the thumbnail are as the camera wrote them.
    EXPECT_EQ(otherEntries(data.get()), otherEntries(loaded(exif).get()));
    EXPECT_EQ(otherEntries(data.get()).count({EXIF_IFD_0, kPrivateTag}), 1U);
    EXPECT_EQ(Bytes(data->data, data->data + data->size), shape.thumbnail);
}

INSTANTIATE_TEST_SUITE_P(
    MaxSize, ThumbnailExif,
    ::testing::Values(
        // Decoded at a fraction of its size, then box-scaled.
        ThumbnailCase{
            "JpegScaled", false, {64, 48}, {.width = 64, .height = 48}, {20, 20}, {20, 15}},
        // Decoded at half its size, which is the thumbnail: no box scaling follows.
        ThumbnailCase{"JpegDecodedAtHalfOnly",
                      false,
                      {64, 64},
                      {.width = 64, .height = 64},
                      {32, 32},
                      {32, 32}},
        ThumbnailCase{"BigEndianPngWithLongsAndTheSizeInIfd0",
                      true,
                      {64, 48},
                      {.order = EXIF_BYTE_ORDER_MOTOROLA,
                       .width = 64,
                       .height = 48,
                       .sizeFormat = EXIF_FORMAT_LONG,
                       .sizeInIfd0 = true},
                      {20, 20},
                      {20, 15}},
        // Signed longs, as gThumb writes them.
        ThumbnailCase{"JpegWithSignedLongs",
                      false,
                      {64, 48},
                      {.width = 64, .height = 48, .sizeFormat = EXIF_FORMAT_SLONG},
                      {20, 20},
                      {20, 15}},
        // The picture fits the box already; its block gives the size of the camera's original.
        ThumbnailCase{
            "FitsAlready", true, {64, 48}, {.width = 4000, .height = 3000}, {100, 100}, {64, 48}}),
    [](const auto& info) { return std::string(info.param.name); });

// A little-endian TIFF block laid out by hand, from its header on (IFD0 at 8).
struct HandMadeTiff {
    Bytes bytes{'I', 'I', 42, 0, 8, 0, 0, 0};

    void u16(unsigned value) {
        bytes.insert(bytes.end(),
                     {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)});
    }
    void u32(std::uint32_t value) {
        u16(value & 0xFFFF);
        u16(value >> 16);
    }
    void entry(unsigned tag, unsigned type, std::uint32_t count, std::uint32_t value) {
        u16(tag);
        u16(type);
        u32(count);
        u32(value);
    }
};

// A block whose Exif IFD holds the pixel size and two UNDEFINED values that share their bytes:
// libexif saves each apart, so the block saved is near twice its size.
Bytes sharedValuesExif(std::uint32_t valueBytes) {
    HandMadeTiff tiff;
    tiff.u16(1);
    tiff.entry(0x8769, 4, 1, 26); // the Exif IFD, right after IFD0
    tiff.u32(0);
    tiff.u16(4);
    tiff.entry(0xA002, 3, 1, 64);
    tiff.entry(0xA003, 3, 1, 48);
    tiff.entry(0x9286, 7, valueBytes, 80); // UserComment
    tiff.entry(0xA40B, 7, valueBytes, 80); // DeviceSettingDescription
    tiff.u32(0);
    tiff.bytes.resize(tiff.bytes.size() + valueBytes, 'k');
    return tiff.bytes;
}

struct Entry {
    unsigned tag, type;
    std::uint32_t count, value;
};

// IFD0 alone with these entries and this next-IFD offset, then `trailing` bytes.
Bytes ifd0Of(std::initializer_list<Entry> entries, std::uint32_t next, std::size_t trailing) {
    HandMadeTiff tiff;
    tiff.u16(static_cast<unsigned>(entries.size()));
    for (const Entry& e : entries) {
        tiff.entry(e.tag, e.type, e.count, e.value);
    }
    tiff.u32(next);
    tiff.bytes.resize(tiff.bytes.size() + trailing, 0);
    return tiff.bytes;
}

TEST(ExifReachesPastItsEnd, WhereAnOffsetOrALengthGoesBeyondTheBlock) {
    constexpr Entry kOrientationSix{0x0112, 3, 1, 6};
    const Bytes orientationOnly = ifd0Of({kOrientationSix}, 0, 0); // 26 bytes
    const struct {
        const char* name;
        Bytes block;
        bool past;
    } cases[] = {
        {"OrientationOnly", orientationOnly, false},
        {"CutInsideIfd0", Bytes(orientationOnly.begin(), orientationOnly.end() - 3), true},
        {"HeaderOnly", Bytes(orientationOnly.begin(), orientationOnly.begin() + 8), true},
        {"NotTiff", Bytes{'X', 'X', 42, 0, 8, 0, 0, 0}, false},
        {"NextIfdPastTheEnd", ifd0Of({kOrientationSix}, 4000, 0), true},
        {"MakeWithin", ifd0Of({{0x010F, 2, 10, 26}}, 0, 10), false},
        {"MakePastTheEnd", ifd0Of({{0x010F, 2, 10, 26}}, 0, 9), true},
        {"ThumbnailWithin", ifd0Of({{0x0201, 4, 1, 38}, {0x0202, 4, 1, 100}}, 0, 100), false},
        {"ThumbnailPastTheEnd", ifd0Of({{0x0201, 4, 1, 38}, {0x0202, 4, 1, 101}}, 0, 100), true},
        // A length without the offset points nowhere (Pillow's test files hold one).
        {"ThumbnailLengthAlone", ifd0Of({{0x0202, 4, 1, 0xFFFFFFFF}}, 0, 0), false},
        {"ExifIfdPastTheEnd", ifd0Of({{0x8769, 4, 1, 26}}, 0, 5), true},
        {"ExifIfdWithin", ifd0Of({{0x8769, 4, 1, 26}}, 0, 6), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(convert::exifReachesPastItsEnd(c.block), c.past) << c.name;
    }
}

TEST(ExifWithPixelSize, ChangesOnlyABlockLibexifLoadsAndLeavesOutOneThatOutgrowsItsSegment) {
    // IFD0 (at 8, its entries after their count) gives the size too, which libexif still finds
    // once the Exif IFD pointer's offset is made 0x00F0F0F0.
    const Bytes camera = cameraExif({.width = 64, .height = 48, .sizeInIfd0 = true});
    Bytes exifIfdPastTheEnd = camera;
    bool patched = false;
    for (std::size_t at = 10; at + 12 <= camera.size() && !patched; at += 12) {
        if (camera[at] == 0x69 && camera[at + 1] == 0x87) {
            exifIfdPastTheEnd[at + 8] = exifIfdPastTheEnd[at + 9] = exifIfdPastTheEnd[at + 10] =
                0xF0;
            patched = true;
        }
    }
    ASSERT_TRUE(patched);

    struct Case {
        const char* name;
        Bytes block;
        // Null: the block is kept as it is.
        const char* leftOut;
    };
    const Case cases[] = {
        {"NoPixelSizeTags", testing::exifOfOrientation(kOrientation), nullptr},
        {"NotTiff", Bytes{'X', 'X', 42, 0, 8, 0, 0, 0, 0, 0}, nullptr},
        {"ExifIfdPastTheEnd", exifIfdPastTheEnd, nullptr},
        {"OutgrowsItsSegment", sharedValuesExif(40000),
         "the EXIF block no longer fits an APP1 segment with its new pixel size and was left out"},
    };
    for (const Case& c : cases) {
        convert::Metadata metadata;
        metadata.exif = c.block;
        convert::setExifPixelSize(metadata, {16, 12});
        EXPECT_EQ(metadata.exif, c.leftOut ? Bytes{} : c.block) << c.name;
        EXPECT_STREQ(metadata.exifLeftOut, c.leftOut) << c.name;
    }
    // The block that outgrows its segment is changed, only too large once saved.
    const Bytes grown = convert::exifWithPixelSize(sharedValuesExif(20000), {16, 12});
    ASSERT_GT(grown.size(), 40000U);
    const ExifDataPtr data = loaded(grown);
    ASSERT_TRUE(data);
    EXPECT_EQ(valueOf(data.get(), EXIF_IFD_EXIF, EXIF_TAG_PIXEL_X_DIMENSION), 16);
    EXPECT_EQ(valueOf(data.get(), EXIF_IFD_EXIF, EXIF_TAG_PIXEL_Y_DIMENSION), 12);
}

} // namespace
} // namespace kelmora
