// SPDX-License-Identifier: MIT
#include "convert/jpeg_writer.h"

#include "imaging/jpeg_glue.h"

#include <vector>

namespace kelmora::convert {
namespace {

// (306 R + 601 G + 117 B) >> 10: the weights add up to 1024.
std::uint8_t greyOf(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return static_cast<std::uint8_t>((306 * r + 601 * g + 117 * b) >> 10);
}

// Turns one source row into the encoder's input form, where libjpeg cannot take it as it is.
using PrepareRow = void (*)(const RowSource& source, std::span<const std::uint8_t> in,
                            std::span<std::uint8_t> out);

// Grey from pixels of `step` bytes whose red, green and blue stand at those offsets.
template <int step, int red, int green, int blue>
void greyRow(const RowSource& source, std::span<const std::uint8_t> in,
             std::span<std::uint8_t> out) {
    for (int x = 0; x < source.width; ++x) {
        const std::uint8_t* pixel = &in[static_cast<std::size_t>(step) * x];
        out[x] = greyOf(pixel[red], pixel[green], pixel[blue]);
    }
}

void indexedColourRow(const RowSource& source, std::span<const std::uint8_t> in,
                      std::span<std::uint8_t> out) {
    for (int x = 0; x < source.width; ++x) {
        const PaletteEntry& entry = source.palette[in[x]];
        out[3 * x] = entry.red;
        out[3 * x + 1] = entry.green;
        out[3 * x + 2] = entry.blue;
    }
}

void indexedGreyRow(const RowSource& source, std::span<const std::uint8_t> in,
                    std::span<std::uint8_t> out) {
    for (int x = 0; x < source.width; ++x) {
        const PaletteEntry& entry = source.palette[in[x]];
        out[x] = greyOf(entry.red, entry.green, entry.blue);
    }
}

// Grey from grey with alpha: the alpha is dropped.
void greyOfGreyAlphaRow(const RowSource& source, std::span<const std::uint8_t> in,
                        std::span<std::uint8_t> out) {
    for (int x = 0; x < source.width; ++x) {
        out[x] = in[2 * x];
    }
}

void greyAlphaColourRow(const RowSource& source, std::span<const std::uint8_t> in,
                        std::span<std::uint8_t> out) {
    for (int x = 0; x < source.width; ++x) {
        out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = in[2 * x];
    }
}

void greyColourRow(const RowSource& source, std::span<const std::uint8_t> in,
                   std::span<std::uint8_t> out) {
    for (int x = 0; x < source.width; ++x) {
        out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = in[x];
    }
}

// How rows reach the encoder: straight, in a colour space libjpeg reads itself (its own
// conversion gives the same samples as ours did: the alpha or the byte order only moves where a
// component is read from), or through a routine picked once for the whole picture.
struct RowRoute {
    J_COLOR_SPACE space = JCS_RGB;
    int components = 3;
    PrepareRow prepare = nullptr;
};

RowRoute routeOf(PixelForm form, bool grayscale) {
    if (grayscale) {
        switch (form) {
        case PixelForm::Gray:
            return {JCS_GRAYSCALE, 1, nullptr};
        case PixelForm::Indexed:
            return {JCS_GRAYSCALE, 1, &indexedGreyRow};
        case PixelForm::Colour:
            return {JCS_GRAYSCALE, 1, &greyRow<3, 0, 1, 2>};
        case PixelForm::ColourBgr:
            return {JCS_GRAYSCALE, 1, &greyRow<3, 2, 1, 0>};
        case PixelForm::ColourAlpha: // the alpha is dropped, nothing is blended
            return {JCS_GRAYSCALE, 1, &greyRow<4, 1, 2, 3>};
        case PixelForm::ColourBgrx:
        case PixelForm::ColourBgra:
            return {JCS_GRAYSCALE, 1, &greyRow<4, 2, 1, 0>};
        case PixelForm::GrayAlpha:
            return {JCS_GRAYSCALE, 1, &greyOfGreyAlphaRow};
        }
    }
    switch (form) {
    case PixelForm::Indexed:
        return {JCS_RGB, 3, &indexedColourRow};
    case PixelForm::Gray:
        return {JCS_RGB, 3, &greyColourRow};
    case PixelForm::Colour:
        return {JCS_RGB, 3, nullptr};
    case PixelForm::ColourBgr:
        return {JCS_EXT_BGR, 3, nullptr};
    case PixelForm::ColourAlpha:
        return {JCS_EXT_ARGB, 4, nullptr};
    case PixelForm::ColourBgrx:
    case PixelForm::ColourBgra:
        return {JCS_EXT_BGRX, 4, nullptr};
    case PixelForm::GrayAlpha:
        return {JCS_RGB, 3, &greyAlphaColourRow};
    }
    return {};
}

// The source's EXIF block and ICC profile, after the JFIF marker, in the order cameras and vips
// write them. EXIF has to fit one APP1 marker; a larger block is left out rather than cut.
void writeMetadata(j_compress_ptr info, const Metadata& metadata) {
    static constexpr JOCTET kExifIdentifier[] = {'E', 'x', 'i', 'f', 0, 0};
    constexpr std::size_t kLargestMarker = 65533;
    if (!metadata.exif.empty() && metadata.exif.size() <= kLargestMarker - sizeof kExifIdentifier) {
        jpeg_write_m_header(info, JPEG_APP0 + 1,
                            static_cast<unsigned>(sizeof kExifIdentifier + metadata.exif.size()));
        for (const JOCTET byte : kExifIdentifier) {
            jpeg_write_m_byte(info, byte);
        }
        for (const std::uint8_t byte : metadata.exif) {
            jpeg_write_m_byte(info, byte);
        }
    }
    if (!metadata.iccProfile.empty()) {
        jpeg_write_icc_profile(info, metadata.iccProfile.data(),
                               static_cast<unsigned>(metadata.iccProfile.size()));
    }
}

// Output that goes nowhere, for a target that cannot be written.
struct DiscardingDestination {
    jpeg_destination_mgr manager{};
    JOCTET buffer[4096];
};

void resetBuffer(j_compress_ptr info) {
    auto* sink = reinterpret_cast<DiscardingDestination*>(info->dest);
    sink->manager.next_output_byte = sink->buffer;
    sink->manager.free_in_buffer = sizeof sink->buffer;
}
boolean emptyBuffer(j_compress_ptr info) {
    resetBuffer(info);
    return TRUE;
}

// The libjpeg part, with only trivially destructible locals past setjmp.
EncodeResult encode(RowSource& source, std::FILE* target, const EncoderSettings& settings,
                    const RowRoute& route, std::vector<std::uint8_t>& in,
                    std::vector<std::uint8_t>& out, DiscardingDestination& discard) {
    jpeg_compress_struct info{};
    imaging::JpegErrorManager errors{};
    info.err = imaging::silentJpegErrors(errors);
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_compress(&info);
        return EncodeResult::TargetFailed;
    }
    jpeg_create_compress(&info);
    if (target != nullptr) {
        jpeg_stdio_dest(&info, target);
    } else {
        discard.manager.init_destination = &resetBuffer;
        discard.manager.empty_output_buffer = &emptyBuffer;
        discard.manager.term_destination = &resetBuffer;
        info.dest = &discard.manager;
    }
    info.image_width = static_cast<JDIMENSION>(source.width);
    info.image_height = static_cast<JDIMENSION>(source.height);
    info.input_components = route.components;
    info.in_color_space = route.space;
    jpeg_set_defaults(&info);
    info.optimize_coding = settings.optimizeCoding ? TRUE : FALSE;
    info.smoothing_factor = settings.smoothing;
    jpeg_set_quality(&info, settings.quality, TRUE);
    if (info.num_components == 3) {
        info.comp_info[0].h_samp_factor = settings.lumaSamplingH;
        info.comp_info[0].v_samp_factor = settings.lumaSamplingV;
    }
    if (settings.progressive) {
        jpeg_simple_progression(&info);
    }
    // The first row is read before the encoder starts, so that a source that cannot be decoded
    // fails as a source even where the encoder would refuse the picture (wider than 65500).
    const std::span<const std::uint8_t> first = source.nextRow(in);
    if (first.empty()) {
        jpeg_destroy_compress(&info);
        return EncodeResult::SourceFailed;
    }
    jpeg_start_compress(&info, TRUE);
    writeMetadata(&info, source.metadata);
    for (int y = 0; y < source.height; ++y) {
        const std::span<const std::uint8_t> row = y == 0 ? first : source.nextRow(in);
        if (row.empty()) {
            jpeg_destroy_compress(&info);
            return EncodeResult::SourceFailed;
        }
        // libjpeg reads the rows it is given and never writes them.
        JSAMPROW rows[] = {const_cast<JSAMPLE*>(row.data())};
        if (route.prepare != nullptr) {
            route.prepare(source, row, out);
            rows[0] = out.data();
        }
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return EncodeResult::Written;
}

} // namespace

EncodeResult encodeJpeg(RowSource& source, std::FILE* target, const EncoderSettings& settings) {
    std::vector<std::uint8_t> in(static_cast<std::size_t>(source.width) *
                                 bytesPerPixel(source.form));
    const RowRoute route = routeOf(source.form, settings.grayscale || source.oneComponent);
    std::vector<std::uint8_t> out(
        route.prepare != nullptr ? static_cast<std::size_t>(source.width) * route.components : 0);
    DiscardingDestination discard;
    return encode(source, target, settings, route, in, out, discard);
}

} // namespace kelmora::convert
