// SPDX-License-Identifier: MIT
// JPEG for canvases through libjpeg: grey and three-component colour. Only the rows and columns
// that will be painted are decoded, and a picture to be shrunk is decoded at a smaller DCT scale.
#include "imaging/canvas_decoders.h"
#include "imaging/canvas_layout.h"
#include "imaging/checked_size.h"
#include "imaging/jpeg_glue.h"

#include <algorithm>
#include <vector>

namespace kelmora::imaging {
namespace {

// The smallest scale n/8 whose output still covers the size the picture will be drawn at.
void chooseScale(jpeg_decompress_struct& info, const DecodeRequest& request) {
    if (request.fitWidth <= 0 || request.fitHeight <= 0) {
        return;
    }
    const Placement drawn =
        shrinkToFit(static_cast<int>(info.image_width), static_cast<int>(info.image_height),
                    request.fitWidth, request.fitHeight);
    info.scale_denom = 8;
    for (unsigned numerator = 1; numerator <= 8; ++numerator) {
        info.scale_num = numerator;
        jpeg_calc_output_dimensions(&info);
        if (info.output_width >= static_cast<JDIMENSION>(drawn.width) &&
            info.output_height >= static_cast<JDIMENSION>(drawn.height)) {
            return;
        }
    }
}

// All libjpeg work happens here, with no locals that own resources, so that an error's jump
// back to the setjmp point skips nothing that needs destroying. Gives the reason of a refusal,
// or nullptr.
const char* decodeInto(std::span<const std::uint8_t> bytes, const DecodeRequest& request,
                       Picture& picture, std::vector<std::uint8_t>& rowBuffer) {
    jpeg_decompress_struct info{};
    JpegErrorManager errors{};
    info.err = silentJpegErrors(errors);
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_decompress(&info);
        return "JPEG data damaged or unsupported";
    }
    jpeg_create_decompress(&info);
    limitJpegMemory(info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    if (info.num_components != 1 && info.num_components != 3) {
        jpeg_destroy_decompress(&info);
        return "JPEG with other than one or three components";
    }
    if (!dimensionsAllowed(info.image_width, info.image_height)) {
        jpeg_destroy_decompress(&info);
        return "JPEG size outside the picture caps";
    }
    if (!scanDataCouldHold(info, bytes.size())) {
        jpeg_destroy_decompress(&info);
        return "JPEG too short for the picture it claims";
    }
    info.out_color_space = info.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    chooseScale(info, request);
    const bool scaled = info.scale_num != info.scale_denom;
    jpeg_start_decompress(&info);

    picture.naturalWidth = static_cast<int>(info.image_width);
    picture.naturalHeight = static_cast<int>(info.image_height);
    picture.width = static_cast<int>(info.output_width);
    picture.height = static_cast<int>(info.output_height);
    if (!scaled && request.maxWidth > 0 && picture.width > request.maxWidth) {
        JDIMENSION xOffset = 0;
        JDIMENSION cropWidth = static_cast<JDIMENSION>(request.maxWidth);
        jpeg_crop_scanline(&info, &xOffset, &cropWidth);
        picture.width = request.maxWidth;
    }
    if (!scaled && request.maxHeight > 0) {
        picture.height = std::min(picture.height, request.maxHeight);
    }
    picture.pixels.assign(static_cast<std::size_t>(picture.width) * picture.height, 0xFF000000u);
    rowBuffer.assign(static_cast<std::size_t>(info.output_width) * info.output_components, 0);

    while (info.output_scanline < static_cast<JDIMENSION>(picture.height)) {
        const int y = static_cast<int>(info.output_scanline);
        JSAMPROW row = rowBuffer.data();
        jpeg_read_scanlines(&info, &row, 1);
        std::uint32_t* out = picture.row(y);
        for (int x = 0; x < picture.width; ++x) {
            out[x] = info.output_components == 1
                         ? opaque(row[x], row[x], row[x])
                         : opaque(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
        }
    }
    // Rows below what is painted are never decoded.
    jpeg_abort_decompress(&info);
    jpeg_destroy_decompress(&info);
    return nullptr;
}

} // namespace

Outcome<Picture> decodeJpeg(std::span<const std::uint8_t> bytes, const DecodeRequest& request) {
    Picture picture;
    std::vector<std::uint8_t> rowBuffer;
    if (const char* refusal = decodeInto(bytes, request, picture, rowBuffer)) {
        return failed(refusal);
    }
    return picture;
}

} // namespace kelmora::imaging
