// SPDX-License-Identifier: MIT
#include "convert/encoder/compress_setup.h"

namespace kelmora::convert {
namespace {

// (306 R + 601 G + 117 B) >> 10: the weights add up to 1024.
std::uint8_t greyOf(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    // Nothing can overflow or leave the byte range: white, 255 in each channel, gives (1024 × 255)
    // >> 10 = 255.
    return static_cast<std::uint8_t>((306 * r + 601 * g + 117 * b) >> 10);
}

// Grey from pixels of `step` bytes whose red, green and blue stand at those offsets.
template <int step, int red, int green, int blue>
void greyRow(const RowSource& source, std::span<const std::uint8_t> in,
             std::span<std::uint8_t> out) {
    // Each source pixel takes `step` bytes and gives one grey byte, so `out` needs only
    // `source.width` bytes.
    for (int x = 0; x < source.width; ++x) {
        const std::uint8_t* pixel = &in[static_cast<std::size_t>(step) * x];
        out[x] = greyOf(pixel[red], pixel[green], pixel[blue]);
    }
}

void indexedColourRow(const RowSource& source, std::span<const std::uint8_t> in,
                      std::span<std::uint8_t> out) {
    for (int x = 0; x < source.width; ++x) {
        // Each index byte picks one palette entry and becomes three output bytes, red, green,
        // blue.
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
        // The grey byte stands at every even offset and the alpha at every odd one.
        out[x] = in[2 * x];
    }
}

void greyAlphaColourRow(const RowSource& source, std::span<const std::uint8_t> in,
                        std::span<std::uint8_t> out) {
    for (int x = 0; x < source.width; ++x) {
        // The same grey goes into all three components, so an RGB route can carry a
        // grey-with-alpha source.
        out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = in[2 * x];
    }
}

void greyColourRow(const RowSource& source, std::span<const std::uint8_t> in,
                   std::span<std::uint8_t> out) {
    for (int x = 0; x < source.width; ++x) {
        out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = in[x];
    }
}

void resetBuffer(j_compress_ptr info) {
    // info->dest is the manager that discardOutput installed, and that manager is the first member
    // of a DiscardingDestination, so this cast reaches its buffer.
    auto* sink = reinterpret_cast<DiscardingDestination*>(info->dest);
    sink->manager.next_output_byte = sink->buffer;
    sink->manager.free_in_buffer = sizeof sink->buffer;
}

boolean emptyBuffer(j_compress_ptr info) {
    // Rewinding a full buffer and returning TRUE tells libjpeg the bytes went out, so compression
    // never suspends and all output is dropped.
    resetBuffer(info);
    return TRUE;
}

} // namespace

RowRoute routeOf(PixelForm form, bool grayscale) {
    if (grayscale) {
        switch (form) {
        case PixelForm::Gray:
            // A grey source is already one byte per pixel, so it needs no prepare routine.
            return {JCS_GRAYSCALE, 1, nullptr};
        case PixelForm::Indexed:
            return {JCS_GRAYSCALE, 1, &indexedGreyRow};
        case PixelForm::Colour:
            return {JCS_GRAYSCALE, 1, &greyRow<3, 0, 1, 2>};
        case PixelForm::ColourBgr:
            return {JCS_GRAYSCALE, 1, &greyRow<3, 2, 1, 0>};
        case PixelForm::ColourAlpha: // the alpha is dropped, nothing is blended
            // ARGB puts the alpha at offset 0, so red, green and blue are read from offsets 1, 2
            // and 3.
            return {JCS_GRAYSCALE, 1, &greyRow<4, 1, 2, 3>};
        case PixelForm::ColourBgrx:
        case PixelForm::ColourBgra:
            // BGRX and BGRA share one layout; the fourth byte is never read.
            return {JCS_GRAYSCALE, 1, &greyRow<4, 2, 1, 0>};
        case PixelForm::GrayAlpha:
            return {JCS_GRAYSCALE, 1, &greyOfGreyAlphaRow};
        }
    }
    // libjpeg reads RGB, BGR, ARGB and BGRX rows itself, so only the indexed and grey forms are
    // expanded to RGB here.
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
    // Reached only for a value outside the enum; it returns the default route, RGB with three
    // components and no prepare routine.
    return {};
}

// in_ holds one source row at the source's own pixel size; out_ gets memory only when a prepare
// routine writes into it.
EncoderRows::EncoderRows(RowSource& source, const RowRoute& route)
    : source_(source)
    , prepare_(route.prepare)
    , in_(static_cast<std::size_t>(source.width) * bytesPerPixel(source.form))
    , out_(route.prepare != nullptr ? static_cast<std::size_t>(source.width) * route.components
                                    : 0) {}

JSAMPROW EncoderRows::next() {
    const std::span<const std::uint8_t> row = source_.nextRow(in_);
    if (row.empty()) {
        return nullptr;
    }
    if (prepare_ != nullptr) {
        prepare_(source_, row, out_);
        // One out_ buffer serves every row, so a returned row is overwritten by the next call.
        return out_.data();
    }
    // libjpeg reads the rows it is given and never writes them.
    return const_cast<JSAMPLE*>(row.data());
}

void setUpPicture(jpeg_compress_struct& info, int width, int height, const RowRoute& route,
                  const EncoderSettings& settings) {
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = route.components;
    info.in_color_space = route.space;
    // jpeg_set_defaults chooses the components from in_color_space, so the colour space is set
    // first; the assignments below then override its defaults.
    jpeg_set_defaults(&info);
    info.optimize_coding = settings.optimizeCoding ? TRUE : FALSE;
    info.smoothing_factor = settings.smoothing;
    // TRUE forces baseline, which limits every quantization value to 255.
    jpeg_set_quality(&info, settings.quality, TRUE);
    // Only colour pictures get the luma factors, and chroma keeps factor 1; for example, 2 × 2
    // against 1 × 1 gives 4:2:0.
    if (info.num_components == 3) {
        info.comp_info[0].h_samp_factor = settings.lumaSamplingH;
        info.comp_info[0].v_samp_factor = settings.lumaSamplingV;
    }
    if (settings.progressive) {
        // The progressive script is built from the component count already set above.
        jpeg_simple_progression(&info);
    }
}

void writeMetadata(j_compress_ptr info, const Metadata& metadata) {
    static constexpr JOCTET kExifIdentifier[] = {'E', 'x', 'i', 'f', 0, 0};
    // A marker's 16-bit length counts its own two bytes, so 65535 − 2 = 65533 data bytes fit; EXIF
    // may then take 65533 − 6 = 65527.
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
        // libjpeg splits a large profile over as many APP2 markers as it needs.
        jpeg_write_icc_profile(info, metadata.iccProfile.data(),
                               static_cast<unsigned>(metadata.iccProfile.size()));
    }
}

void discardOutput(jpeg_compress_struct& info, DiscardingDestination& discard) {
    discard.manager.init_destination = &resetBuffer;
    discard.manager.empty_output_buffer = &emptyBuffer;
    // Termination rewinds as well, so nothing is ever flushed anywhere.
    discard.manager.term_destination = &resetBuffer;
    info.dest = &discard.manager;
}

} // namespace kelmora::convert
