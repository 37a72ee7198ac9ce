// SPDX-License-Identifier: MIT
#include "bench/modern_inputs.h"

#include <cstdint>
#include <fstream>
#include <libheif/heif.h>
#include <vector>
#include <webp/encode.h>

namespace kelmora::bench {
namespace {

// One quality for both WebP and HEIC.
constexpr int kQuality = 90;

// Packs the pixels row by row, three bytes each in red, green, blue order, with no row padding, so
// the stride is width * 3; at 6000 x 4000 that is 72,000,000 bytes.
std::vector<std::uint8_t> rgbPixels(int width, int height, const testing::PixelAt& pixel) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    std::size_t at = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const testing::Rgb c = pixel(x, y);
            rgb[at++] = c.r;
            rgb[at++] = c.g;
            rgb[at++] = c.b;
        }
    }
    return rgb;
}

} // namespace

bool writeWebp(const std::filesystem::path& path, int width, int height,
               const testing::PixelAt& pixel) {
    const std::vector<std::uint8_t> rgb = rgbPixels(width, height, pixel);
    std::uint8_t* encoded = nullptr;
    // WebPEncodeRGB returns 0 when encoding fails and otherwise hands back a buffer libwebp
    // allocated.
    const std::size_t size =
        WebPEncodeRGB(rgb.data(), width, height, width * 3, kQuality, &encoded);
    bool written = false;
    if (size > 0) {
        std::ofstream out(path, std::ios::binary);
        // True only when the stream accepted every byte.
        written = static_cast<bool>(
            out.write(reinterpret_cast<const char*>(encoded), static_cast<std::streamsize>(size)));
    }
    // The encoded buffer is freed whether or not the file was written.
    WebPFree(encoded);
    return written;
}

bool writeHeic(const std::filesystem::path& path, int width, int height,
               const testing::PixelAt& pixel) {
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_image* image = nullptr;
    bool written = false;
    // Each step runs only if the one before it succeeded; the encoder lookup fails when libheif
    // has no HEVC encoder, and then written stays false.
    if (heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code ==
            heif_error_Ok &&
        heif_image_create(width, height, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image)
                .code == heif_error_Ok &&
        heif_image_add_plane(image, heif_channel_interleaved, width, height, 8).code ==
            heif_error_Ok) {
        int stride = 0;
        // libheif's row stride may exceed width * 3, so each row starts at y * stride.
        std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const testing::Rgb c = pixel(x, y);
                std::uint8_t* out = plane + static_cast<std::size_t>(y) * stride + 3 * x;
                out[0] = c.r;
                out[1] = c.g;
                out[2] = c.b;
            }
        }
        heif_encoder_set_lossy_quality(encoder, kQuality);
        // The file is written only after encoding succeeded.
        written = heif_context_encode_image(context, image, encoder, nullptr, nullptr).code ==
                      heif_error_Ok &&
                  heif_context_write_to_file(context, path.c_str()).code == heif_error_Ok;
    }
    // Only what was obtained is released; the context is freed on every path.
    if (image != nullptr) {
        heif_image_release(image);
    }
    if (encoder != nullptr) {
        heif_encoder_release(encoder);
    }
    heif_context_free(context);
    return written;
}

} // namespace kelmora::bench
