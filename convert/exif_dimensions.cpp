// SPDX-License-Identifier: MIT
#include "convert/exif_dimensions.h"

#include <cstdarg>
#include <cstdlib>
#include <libexif/exif-data.h>
#include <libexif/exif-log.h>
#include <libexif/exif-utils.h>
#include <memory>

namespace kelmora::convert {
namespace {

// libexif reads a block only after the "Exif\0\0" of its APP1 segment, and saves it so too.
constexpr unsigned char kExifPrefix[] = {'E', 'x', 'i', 'f', 0, 0};
// What one APP1 segment holds after that prefix.
constexpr std::size_t kLargestExif = 65527;

constexpr char kNoLongerFits[] =
    "the EXIF block no longer fits an APP1 segment with its new pixel size and was left out";

struct DataRelease {
    void operator()(ExifData* data) const { exif_data_unref(data); }
};
struct LogRelease {
    void operator()(ExifLog* log) const { exif_log_unref(log); }
};
struct BytesRelease {
    void operator()(unsigned char* bytes) const { std::free(bytes); }
};

// libexif goes on past what it cannot read, leaving it out of what it saves; only its log says.
void noteDamage(ExifLog*, ExifLogCode code, const char*, const char*, va_list, void* damaged) {
    if (code == EXIF_LOG_CODE_CORRUPT_DATA || code == EXIF_LOG_CODE_NO_MEMORY) {
        *static_cast<bool*>(damaged) = true;
    }
}

// Sets an entry of one integer to `value`; false where it held that already, or is absent, of
// another form or too narrow for the value (then it is left alone). The standard says SHORT or
// LONG; some writers (gThumb) store SLONG.
bool setValue(ExifEntry* entry, ExifByteOrder order, int value) {
    if (entry == nullptr || entry->components != 1 || entry->data == nullptr ||
        entry->size < exif_format_get_size(entry->format)) {
        return false;
    }
    unsigned char* data = entry->data;
    switch (entry->format) {
    case EXIF_FORMAT_SHORT:
        if (value > 0xFFFF || exif_get_short(data, order) == value) {
            return false;
        }
        exif_set_short(data, order, static_cast<ExifShort>(value));
        return true;
    case EXIF_FORMAT_SSHORT:
        if (value > 0x7FFF || exif_get_sshort(data, order) == value) {
            return false;
        }
        exif_set_sshort(data, order, static_cast<ExifSShort>(value));
        return true;
    case EXIF_FORMAT_LONG:
        if (exif_get_long(data, order) == static_cast<ExifLong>(value)) {
            return false;
        }
        exif_set_long(data, order, static_cast<ExifLong>(value));
        return true;
    case EXIF_FORMAT_SLONG:
        if (exif_get_slong(data, order) == value) {
            return false;
        }
        exif_set_slong(data, order, static_cast<ExifSLong>(value));
        return true;
    default:
        return false;
    }
}

} // namespace

std::vector<std::uint8_t> exifWithPixelSize(std::span<const std::uint8_t> exif, PictureSize size) {
    std::vector<std::uint8_t> unchanged(exif.begin(), exif.end());
    // A larger block is not written at all; libexif would read only its first 64 KiB.
    if (exif.empty() || exif.size() > kLargestExif || size.width < 1 || size.height < 1) {
        return unchanged;
    }
    std::vector<unsigned char> segment(std::begin(kExifPrefix), std::end(kExifPrefix));
    segment.insert(segment.end(), exif.begin(), exif.end());

    const std::unique_ptr<ExifData, DataRelease> data(exif_data_new());
    const std::unique_ptr<ExifLog, LogRelease> log(exif_log_new());
    if (!data || !log) {
        return unchanged;
    }
    bool damaged = false;
    exif_log_set_func(log.get(), noteDamage, &damaged);
    exif_data_log(data.get(), log.get());
    // Every tag kept as it is: by default libexif drops those it does not know, and adds, changes
    // and removes others to follow the EXIF standard.
    exif_data_unset_option(data.get(), EXIF_DATA_OPTION_IGNORE_UNKNOWN_TAGS);
    exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_load_data(data.get(), segment.data(), static_cast<unsigned int>(segment.size()));
    if (damaged) {
        return unchanged;
    }

    const ExifByteOrder order = exif_data_get_byte_order(data.get());
    ExifContent* ifd0 = data->ifd[EXIF_IFD_0];
    ExifContent* exifIfd = data->ifd[EXIF_IFD_EXIF];
    bool changed = false;
    changed |=
        setValue(exif_content_get_entry(exifIfd, EXIF_TAG_PIXEL_X_DIMENSION), order, size.width);
    changed |=
        setValue(exif_content_get_entry(exifIfd, EXIF_TAG_PIXEL_Y_DIMENSION), order, size.height);
    changed |= setValue(exif_content_get_entry(ifd0, EXIF_TAG_IMAGE_WIDTH), order, size.width);
    changed |= setValue(exif_content_get_entry(ifd0, EXIF_TAG_IMAGE_LENGTH), order, size.height);
    if (!changed) {
        return unchanged;
    }

    unsigned char* savedBytes = nullptr;
    unsigned int savedSize = 0;
    exif_data_save_data(data.get(), &savedBytes, &savedSize);
    const std::unique_ptr<unsigned char, BytesRelease> saved(savedBytes);
    if (damaged || !saved || savedSize <= sizeof kExifPrefix) {
        return unchanged;
    }
    // libexif lays the block out anew, which can take more room than the source's layout did.
    if (savedSize - sizeof kExifPrefix > kLargestExif) {
        return {};
    }
    return {saved.get() + sizeof kExifPrefix, saved.get() + savedSize};
}

void setExifPixelSize(Metadata& metadata, PictureSize size) {
    if (metadata.exif.empty()) {
        return;
    }
    metadata.exif = exifWithPixelSize(metadata.exif, size);
    if (metadata.exif.empty()) {
        metadata.exifLeftOut = kNoLongerFits;
    }
}

} // namespace kelmora::convert
