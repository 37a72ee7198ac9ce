// SPDX-License-Identifier: MIT
// HEIF (HEIC) and AVIF through libheif, for the command line: the primary picture, turned and
// mirrored as the file says, as 8-bit RGB, or RGBA where it has alpha and alpha is asked for.
// libheif decodes the whole picture at once; the rows are then views into it.
#include "convert/readers/exif_orientation.h"
#include "convert/readers/file_reader.h"
#include "convert/readers/held_rows.h"
#include "convert/readers/reader_table.h"
#include "imaging/checked_size.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <libheif/heif.h>
#include <memory>
#include <string_view>
#include <vector>

namespace kelmora::convert {
namespace {

// The ftyp box's brands of still pictures and sequences of HEVC and AV1.
constexpr std::array<std::string_view, 9> kBrands = {"heic", "heix", "hevc", "heim", "heis",
                                                     "mif1", "msf1", "avif", "avis"};
// A file holds at least a byte for every 16,384 pixels of the picture it makes: x265 codes a flat
// 4000 x 3000 picture in some 8,000 bytes, 1,500 pixels a byte.
constexpr std::uint64_t kMostPixelsPerByte = 16384;

// libheif holds every picture it makes, a grid's whole canvas included, to a limit on each side,
// before it takes storage for it: the side whose square both the pixel cap and the file's bytes
// allow, so that a grid of a few bytes cannot ask for gigabytes.
int largestSideFor(std::uint64_t fileSize) {
    const std::uint64_t pixels = std::min<std::uint64_t>(
        imaging::kMaxPixels,
        std::min<std::uint64_t>(fileSize, imaging::kMaxPixels) * kMostPixelsPerByte);
    auto side = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(pixels)));
    while (side * side > pixels) {
        --side;
    }
    return static_cast<int>(side);
}

// A ftyp box is a few brands long; one claiming more is not read further.
constexpr std::size_t kMostFtypBytes = 256;
static_assert(kMostFtypBytes <= kFirstBytes, "read with the source's first bytes");

struct ContextFree {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleRelease {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageRelease {
    void operator()(heif_image* image) const { heif_image_release(image); }
};
struct OptionsFree {
    void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};
using Context = std::unique_ptr<heif_context, ContextFree>;
using Handle = std::unique_ptr<heif_image_handle, HandleRelease>;
using Image = std::unique_ptr<heif_image, ImageRelease>;
using Options = std::unique_ptr<heif_decoding_options, OptionsFree>;

// True when the file starts with a ftyp box that names one of the brands, as its major brand or
// a compatible one.
bool hasHeifBrand(const SourceFile& source) {
    const std::span<const std::uint8_t> box = source.first();
    if (source.size < 16 || box.size() < 16 || !hasFileTypeBox(box)) {
        return false;
    }
    const std::uint32_t size = std::uint32_t{box[0]} << 24 | std::uint32_t{box[1]} << 16 |
                               std::uint32_t{box[2]} << 8 | box[3];
    if (size < 16 || size > source.size) {
        return false;
    }
    const std::size_t held = std::min<std::size_t>(size, kMostFtypBytes);
    if (box.size() < held) {
        return false;
    }
    const auto named = [&](std::size_t at) {
        const std::string_view brand(reinterpret_cast<const char*>(box.data() + at), 4);
        return std::ranges::find(kBrands, brand) != kBrands.end();
    };
    if (named(8)) {
        return true;
    }
    for (std::size_t at = 16; at + 4 <= held; at += 4) {
        if (named(at)) {
            return true;
        }
    }
    return false;
}

// libheif reads the file through this, never past its end.
struct Cursor {
    std::FILE* file;
    std::uint64_t size;
    std::uint64_t position = 0;
};

std::int64_t positionOf(void* cursor) {
    return static_cast<std::int64_t>(static_cast<Cursor*>(cursor)->position);
}
int readFrom(void* data, std::size_t size, void* userdata) {
    auto* cursor = static_cast<Cursor*>(userdata);
    if (size > cursor->size - cursor->position ||
        !readAt(cursor->file, cursor->position,
                std::span(static_cast<std::uint8_t*>(data), size))) {
        return 1;
    }
    cursor->position += size;
    return 0;
}
int seekTo(std::int64_t position, void* userdata) {
    auto* cursor = static_cast<Cursor*>(userdata);
    if (position < 0 || static_cast<std::uint64_t>(position) > cursor->size) {
        return 1;
    }
    cursor->position = static_cast<std::uint64_t>(position);
    return 0;
}
heif_reader_grow_status waitForSize(std::int64_t size, void* userdata) {
    return size >= 0 && static_cast<std::uint64_t>(size) <= static_cast<Cursor*>(userdata)->size
               ? heif_reader_grow_status_size_reached
               : heif_reader_grow_status_size_beyond_eof;
}

constexpr heif_reader kReader{
    .reader_api_version = 1,
    .get_position = &positionOf,
    .read = &readFrom,
    .seek = &seekTo,
    .wait_for_file_size = &waitForSize,
};

// libheif loads its codecs once, for the life of the program.
void initialiseOnce() {
    [[maybe_unused]] static const heif_error initialised = heif_init(nullptr);
}

// The most a profile or an EXIF block may claim before it is read: as much as the PNG reader
// allows an ancillary chunk, and never more than the file holds.
constexpr std::uint64_t kLargestMetadata = 8 * 1024 * 1024;

// The raw ICC profile, and the EXIF block from its TIFF header on, with its orientation set to 1:
// the decoded picture is already upright. A block that claims more than `most` bytes is left.
Metadata metadataOf(const heif_image_handle* handle, std::uint64_t most) {
    Metadata metadata;
    const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
    const std::size_t profileSize = heif_image_handle_get_raw_color_profile_size(handle);
    if ((type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) &&
        profileSize <= most) {
        std::vector<std::uint8_t> profile(profileSize);
        if (!profile.empty() &&
            heif_image_handle_get_raw_color_profile(handle, profile.data()).code == heif_error_Ok) {
            metadata.iccProfile = std::move(profile);
        }
    }
    heif_item_id exifId = 0;
    if (heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", &exifId, 1) == 1 &&
        heif_image_handle_get_metadata_size(handle, exifId) <= most) {
        std::vector<std::uint8_t> block(heif_image_handle_get_metadata_size(handle, exifId));
        if (block.size() > 4 &&
            heif_image_handle_get_metadata(handle, exifId, block.data()).code == heif_error_Ok) {
            // A big-endian offset from the end of its own four bytes to the TIFF header.
            const std::uint64_t offset =
                std::uint64_t{block[0]} << 24 | block[1] << 16 | block[2] << 8 | block[3];
            if (offset < block.size() - 4) {
                metadata.exif.assign(block.begin() + 4 + static_cast<std::ptrdiff_t>(offset),
                                     block.end());
                setExifOrientation(metadata.exif, 1);
            }
        }
    }
    return metadata;
}

class HeifSource : public HeldRows {
public:
    HeifSource(Image image, bool alpha)
        : image_(std::move(image)) {
        plane_ = heif_image_get_plane_readonly(image_.get(), heif_channel_interleaved, &stride_);
        width = heif_image_get_width(image_.get(), heif_channel_interleaved);
        height = heif_image_get_height(image_.get(), heif_channel_interleaved);
        form = alpha ? PixelForm::ColourAlpha : PixelForm::Colour;
        hold(plane_, static_cast<std::size_t>(std::max(stride_, 0)));
    }

    // The plane as libheif gave it: stride and depth as the rows need.
    bool whole() const {
        return plane_ != nullptr && imaging::dimensionsAllowed(width, height) &&
               heif_image_get_bits_per_pixel_range(image_.get(), heif_channel_interleaved) == 8 &&
               stride_ >= width * bytesPerPixel(form);
    }

private:
    Image image_;
    const std::uint8_t* plane_ = nullptr;
    int stride_ = 0;
};

} // namespace

bool hasFileTypeBox(imaging::FirstBytes bytes) {
    return bytes.size() >= 8 && std::memcmp(bytes.data() + 4, "ftyp", 4) == 0;
}

#ifndef KELMORA_HEIF_LIBRARY
// Linked rather than loaded on demand (heif_on_demand.cpp): there from the start.
bool loadHeifLibrary() {
    return heif_init(nullptr).code == heif_error_Ok;
}
#endif

Accepted acceptHeif(SourceFile& source) {
    if (!hasHeifBrand(source)) {
        return imaging::notThisFormat("no HEIF or AVIF brand in a ftyp box");
    }
    initialiseOnce();
    Context context(heif_context_alloc());
    if (!context) {
        return imaging::failed("HEIF context not made");
    }
    heif_context_set_maximum_image_size_limit(context.get(), largestSideFor(source.size));
    // Tiles on as many threads as the conversion has; with one, on this thread (0).
    const int threads = threadsOf(source.request.threads);
    heif_context_set_max_decoding_threads(context.get(), threads >= 2 ? threads : 0);
    Cursor cursor{source.file, source.size};
    if (heif_context_read_from_reader(context.get(), &kReader, &cursor, nullptr).code !=
        heif_error_Ok) {
        return imaging::failed("HEIF damaged, or beyond the picture caps");
    }
    heif_image_handle* primary = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &primary).code != heif_error_Ok) {
        return imaging::failed("HEIF without a primary picture");
    }
    const Handle handle(primary);
    if (!imaging::dimensionsAllowed(heif_image_handle_get_width(primary),
                                    heif_image_handle_get_height(primary))) {
        return imaging::overCaps("HEIF" KELMORA_OVER_THE_CAPS);
    }
    const bool alpha = source.request.alpha && heif_image_handle_has_alpha_channel(primary) != 0;
    const Options options(heif_decoding_options_alloc());
    if (!options) {
        return imaging::failed("HEIF decoding options not made");
    }
    options->convert_hdr_to_8bit = 1;
    heif_image* decoded = nullptr;
    const heif_error error = heif_decode_image(
        primary, &decoded, heif_colorspace_RGB,
        alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get());
    Image image(decoded);
    if (error.code == heif_error_Unsupported_feature &&
        error.subcode == heif_suberror_Unsupported_codec) {
        return imaging::unsupportedKind("HEIF without a decoder for its codec");
    }
    if (error.code != heif_error_Ok || !image) {
        return imaging::failed("HEIF picture cannot be decoded");
    }
    auto heif = std::make_unique<HeifSource>(std::move(image), alpha);
    if (!heif->whole()) {
        return imaging::failed("HEIF decoded into an unexpected layout");
    }
    if (source.request.metadata) {
        heif->metadata = metadataOf(primary, std::min(source.size, kLargestMetadata));
    }
    return std::unique_ptr<RowSource>(std::move(heif));
}

} // namespace kelmora::convert
