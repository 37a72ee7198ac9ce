// SPDX-License-Identifier: MIT
// What every libjpeg compress object of the encoder shares: how a source's rows reach libjpeg,
// the picture's parameters, the source's metadata markers, and output that goes nowhere.
#pragma once

#include "convert/encoder/encoder_settings.h"
#include "convert/readers/row_source.h"

#include <cstdint>
#include <jpeglib.h>
#include <span>
#include <vector>

namespace kelmora::convert {

// Turns one source row into the encoder's input form, where libjpeg cannot take it as it is.
using PrepareRow = void (*)(const RowSource& source, std::span<const std::uint8_t> in,
                            std::span<std::uint8_t> out);

// How rows reach the encoder: straight, in a colour space libjpeg reads itself (its own
// conversion gives the same samples as ours did: the alpha or the byte order only moves where a
// component is read from), or through a routine picked once for the whole picture.
struct RowRoute {
    J_COLOR_SPACE space = JCS_RGB;
    int components = 3;
    PrepareRow prepare = nullptr;
};

RowRoute routeOf(PixelForm form, bool grayscale);

// The rows of a source as libjpeg takes them, with the buffers the route needs.
class EncoderRows {
public:
    EncoderRows(RowSource& source, const RowRoute& route);

    // The next row in the encoder's form, valid until the next call; null when the source fails.
    JSAMPROW next();

private:
    RowSource& source_;
    PrepareRow prepare_;
    std::vector<std::uint8_t> in_;
    std::vector<std::uint8_t> out_;
};

// Sets a created compress object up for a `width` x `height` picture: colour space, quality,
// sampling, smoothing and optimized tables as the settings say.
void setUpPicture(jpeg_compress_struct& info, int width, int height, const RowRoute& route,
                  const EncoderSettings& settings);

// The source's EXIF block and ICC profile, after the JFIF marker, in the order cameras and vips
// write them. EXIF has to fit one APP1 marker; a larger block is left out rather than cut.
void writeMetadata(j_compress_ptr info, const Metadata& metadata);

// Output that goes nowhere: for a target that cannot be written, and for the passes that only
// gather coefficients.
struct DiscardingDestination {
    jpeg_destination_mgr manager{};
    JOCTET buffer[4096];
};

void discardOutput(jpeg_compress_struct& info, DiscardingDestination& discard);

} // namespace kelmora::convert
