#include "convert/jpeg_writer.h"

#include "imaging/jpeg_glue.h"

#include <vector>

namespace kelmora::convert {
namespace {

// (306 R + 601 G + 117 B) >> 10: the weights add up to 1024.
std::uint8_t greyOf(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return static_cast<std::uint8_t>((306 * r + 601 * g + 117 * b) >> 10);
}

// One source row in the encoder's input form: three components, or one for grayscale.
void prepareRow(const RowSource& source, bool grayscale, std::span<const std::uint8_t> in,
                std::span<std::uint8_t> out) {
    const int width = source.width;
    for (int x = 0; x < width; ++x) {
        std::uint8_t r = 0, g = 0, b = 0;
        switch (source.form) {
        case PixelForm::Indexed: {
            const PaletteEntry& entry = source.palette[in[x]];
            r = entry.red;
            g = entry.green;
            b = entry.blue;
            break;
        }
        case PixelForm::Gray:
            r = g = b = in[x];
            break;
        case PixelForm::Colour:
            r = in[3 * x];
            g = in[3 * x + 1];
            b = in[3 * x + 2];
            break;
        case PixelForm::ColourAlpha: // the alpha is dropped, nothing is blended
            r = in[4 * x + 1];
            g = in[4 * x + 2];
            b = in[4 * x + 3];
            break;
        }
        if (!grayscale) {
            out[3 * x] = r;
            out[3 * x + 1] = g;
            out[3 * x + 2] = b;
        } else {
            out[x] = source.form == PixelForm::Gray ? in[x] : greyOf(r, g, b);
        }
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
                    std::vector<std::uint8_t>& in, std::vector<std::uint8_t>& out,
                    DiscardingDestination& discard) {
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
    info.input_components = settings.grayscale ? 1 : 3;
    info.in_color_space = settings.grayscale ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    info.optimize_coding = settings.optimizeCoding ? TRUE : FALSE;
    info.smoothing_factor = settings.smoothing;
    jpeg_set_quality(&info, settings.quality, TRUE);
    // The first row is read before the encoder starts, so that a source that cannot be decoded
    // fails as a source even where the encoder would refuse the picture (wider than 65500).
    if (!source.readRow(in)) {
        jpeg_destroy_compress(&info);
        return EncodeResult::SourceFailed;
    }
    jpeg_start_compress(&info, TRUE);
    for (int y = 0; y < source.height; ++y) {
        if (y > 0 && !source.readRow(in)) {
            jpeg_destroy_compress(&info);
            return EncodeResult::SourceFailed;
        }
        prepareRow(source, settings.grayscale, in, out);
        JSAMPROW rows[] = {out.data()};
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
    std::vector<std::uint8_t> out(static_cast<std::size_t>(source.width) *
                                  (settings.grayscale ? 1 : 3));
    DiscardingDestination discard;
    return encode(source, target, settings, in, out, discard);
}

} // namespace kelmora::convert
