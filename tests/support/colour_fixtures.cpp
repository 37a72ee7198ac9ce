// SPDX-License-Identifier: MIT
#include "tests/support/colour_fixtures.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
#include <lcms2.h>
#include <png.h>

namespace kelmora::testing {
namespace {

// The first call passes a null buffer to learn the serialized size, and the second writes into a
// buffer of that size. The profile is closed in every case, so the caller gives up the handle. A
// null profile or a failed size query gives empty bytes.
Bytes saved(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    Bytes bytes;
    if (profile != nullptr && cmsSaveProfileToMem(profile, nullptr, &size) != 0) {
        bytes.resize(size);
        cmsSaveProfileToMem(profile, bytes.data(), &size);
    }
    if (profile != nullptr) {
        cmsCloseProfile(profile);
    }
    return bytes;
}

// The CMYK profile's table: ink (0 none .. 65535 full) to Lab, through sRGB with the channels
// turned (cyan takes away blue and green, not red: it comes out red).
int cmykSampler(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
    // The lambda maps an ink value to light: 0 gives 1.0 and 65535 gives 0.0. Each of red, green
    // and blue is the light of one colour ink times the black ink's light. With no ink at all the
    // result is (1, 1, 1); with full black it is (0, 0, 0), whatever the other inks are.
    const auto light = [&](int i) { return 1.0 - in[i] / 65535.0; };
    const double black = light(3);
    const cmsFloat64Number rgb[3] = {light(2) * black, light(0) * black, light(1) * black};
    cmsCIELab lab;
    // cargo is the sRGB-to-Lab transform made in cmykProfile. The Lab result is stored in the
    // 16-bit encoding the table uses. Returning 1 lets sampling go on to the next node.
    cmsDoTransform(static_cast<cmsHTRANSFORM>(cargo), rgb, &lab, 1);
    cmsFloat2LabEncoded(out, &lab);
    return 1;
}

// manager must stay the first member, because jumpOut casts the error-manager pointer libjpeg
// holds back to the whole struct.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};
// Replaces libjpeg's default error_exit, which ends the process. It jumps back to the caller's
// setjmp, which then cleans up and returns empty bytes.
[[noreturn]] void jumpOut(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

// A PNG written in memory: `chunks` adds what goes before the image data, `fill` makes each row.
Bytes writtenPng(int width, int height, int colourType, int bitDepth,
                 const std::function<void(png_structp, png_infop)>& chunks,
                 const std::function<void(Bytes& row, int y)>& fill, std::size_t rowBytes) {
    char* buffer = nullptr;
    std::size_t size = 0;
    // buffer and size are only valid after the stream is flushed or closed, which is why the bytes
    // are copied after fclose.
    std::FILE* out = open_memstream(&buffer, &size);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    Bytes row(rowBytes);
    // libpng longjmps here on any write error; everything is released and empty bytes are
    // returned.
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        std::fclose(out);
        std::free(buffer);
        return {};
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                 bitDepth, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // The extra chunks are set between IHDR and png_write_info, so they are written ahead of the
    // image data.
    chunks(png, info);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        // The one row buffer is reused for every line, so fill must set all rowBytes each time or
        // stale bytes from the row before remain.
        fill(row, y);
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(out);
    Bytes bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

} // namespace

Bytes srgbProfile() {
    return saved(cmsCreate_sRGBProfile());
}

Bytes greyProfile() {
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    Bytes bytes = saved(cmsCreateGrayProfile(cmsD50_xyY(), gamma));
    cmsFreeToneCurve(gamma);
    return bytes;
}

Bytes cmykProfile() {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM toLab =
        cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_PERCEPTUAL, 0);
    cmsCloseProfile(srgb);
    cmsCloseProfile(lab);

    // Builds an output-class CMYK profile with a Lab connection space, whose only colour table is
    // the A2B0 pipeline below.
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 2.4);
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, cmsSigCmykData);
    cmsSetPCS(profile, cmsSigLabData);
    cmsPipeline* table = cmsPipelineAlloc(nullptr, 4, 3);
    // A grid of 9 points on each of the 4 inputs gives 9^4 = 6561 nodes, each holding 3 Lab
    // outputs. Sampling calls cmykSampler once per node, with toLab as cargo.
    cmsStage* grid = cmsStageAllocCLut16bit(nullptr, 9, 4, 3, nullptr);
    cmsStageSampleCLut16bit(grid, &cmykSampler, toLab, 0);
    cmsPipelineInsertStage(table, cmsAT_BEGIN, grid);
    cmsWriteTag(profile, cmsSigAToB0Tag, table);
    cmsMLU* description = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(description, "en", "US", "Kelmora test CMYK");
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsMLUfree(description);
    cmsPipelineFree(table);
    cmsDeleteTransform(toLab);
    // saved serializes the profile and closes it.
    return saved(profile);
}

Bytes exifOfOrientation(int orientation) {
    // "II", 42, the first directory at 8; one entry: tag 0x0112, SHORT, count 1, the value;
    // no next directory.
    return Bytes{'I',
                 'I',
                 42,
                 0,
                 8,
                 0,
                 0,
                 0,
                 1,
                 0,
                 0x12,
                 0x01,
                 3,
                 0,
                 1,
                 0,
                 0,
                 0,
                 static_cast<std::uint8_t>(orientation),
                 0,
                 0,
                 0,
                 0,
                 0,
                 0,
                 0};
}

Bytes jpegWith(int width, int height, int components, const SamplesAt& samples,
               const Bytes& profile, const Bytes& exif, int quality) {
    jpeg_compress_struct info{};
    JpegErrors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = &jumpOut;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    Bytes row(static_cast<std::size_t>(width) * components);
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return {};
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    // A component count of 1 means grey and 3 means RGB; any other count is treated as CMYK.
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    // jpeg_set_defaults must come after in_color_space is set, because it picks its defaults from
    // it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    // The markers go after jpeg_start_compress and before the first scanline, as libjpeg requires.
    // The EXIF block is written into APP1 behind the six-byte "Exif\0\0" prefix that decodeJpeg
    // strips again.
    if (!exif.empty()) {
        Bytes marker{'E', 'x', 'i', 'f', 0, 0};
        marker.insert(marker.end(), exif.begin(), exif.end());
        jpeg_write_marker(&info, JPEG_APP0 + 1, marker.data(),
                          static_cast<unsigned>(marker.size()));
    }
    if (!profile.empty()) {
        jpeg_write_icc_profile(&info, profile.data(), static_cast<unsigned>(profile.size()));
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Only the first `components` bytes of each sample are copied, so samples must return
            // at least that many.
            const std::vector<std::uint8_t> pixel = samples(x, y);
            std::memcpy(&row[static_cast<std::size_t>(x) * components], pixel.data(),
                        static_cast<std::size_t>(components));
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

Bytes pngWith(int width, int height, int bitDepth,
              const std::function<std::array<std::uint16_t, 3>(int x, int y)>& rgb16,
              const Bytes& profile, const Bytes& exif) {
    // Each sample takes 1 byte at depth 8 and 2 bytes at depth 16.
    const int bytesPerSample = bitDepth / 8;
    return writtenPng(
        width, height, PNG_COLOR_TYPE_RGB, bitDepth,
        [&](png_structp png, png_infop info) {
            if (!profile.empty()) {
                png_set_iCCP(png, info, "profile", PNG_COMPRESSION_TYPE_BASE, profile.data(),
                             static_cast<png_uint_32>(profile.size()));
            }
            if (!exif.empty()) {
                png_set_eXIf_1(png, info, static_cast<png_uint_32>(exif.size()),
                               const_cast<png_bytep>(exif.data()));
            }
        },
        [&](Bytes& row, int y) {
            for (int x = 0; x < width; ++x) {
                const std::array<std::uint16_t, 3> pixel = rgb16(x, y);
                for (int c = 0; c < 3; ++c) {
                    // Samples sit at (x*3 + c) * bytesPerSample. For x=2, c=1 at 16 bits that is
                    // byte 14, holding the high byte, and byte 15, holding the low byte. At 8 bits
                    // only the high byte is kept: 0xABCD becomes 0xAB.
                    std::uint8_t* at = &row[(static_cast<std::size_t>(x) * 3 + c) * bytesPerSample];
                    at[0] = static_cast<std::uint8_t>(pixel[c] >> 8);
                    if (bitDepth == 16) {
                        at[1] = static_cast<std::uint8_t>(pixel[c]);
                    }
                }
            }
        },
        static_cast<std::size_t>(width) * 3 * bytesPerSample);
}

Bytes pngPaletteWithAlpha(int width, int height,
                          const std::vector<std::array<std::uint8_t, 3>>& colours,
                          const std::vector<std::uint8_t>& alphas,
                          const std::function<int(int x, int y)>& index) {
    std::vector<png_color> palette;
    for (const auto& colour : colours) {
        palette.push_back({colour[0], colour[1], colour[2]});
    }
    return writtenPng(
        width, height, PNG_COLOR_TYPE_PALETTE, 8,
        [&](png_structp png, png_infop info) {
            png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
            png_set_tRNS(png, info, alphas.data(), static_cast<int>(alphas.size()), nullptr);
        },
        [&](Bytes& row, int y) {
            for (int x = 0; x < width; ++x) {
                // Indices are truncated to 8 bits; index must stay below the palette size.
                row[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(index(x, y));
            }
        },
        static_cast<std::size_t>(width));
}

DecodedJpeg decodeJpeg(const Bytes& jpeg) {
    DecodedJpeg decoded;
    jpeg_decompress_struct info{};
    JpegErrors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = &jumpOut;
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_decompress(&info);
        return {};
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg.data(), jpeg.size());
    // The markers must be registered before jpeg_read_header, or libjpeg drops them while reading.
    // Up to 0xFFFF bytes of each are kept.
    jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&info, TRUE);
    JOCTET* profile = nullptr;
    unsigned int profileSize = 0;
    // The APP2 chunks are joined into one malloc'd profile, which is copied and freed here.
    if (jpeg_read_icc_profile(&info, &profile, &profileSize) != 0) {
        decoded.profile.assign(profile, profile + profileSize);
        std::free(profile);
    }
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker != nullptr;
         marker = marker->next) {
        // The marker must be longer than the six-byte prefix. Only the first EXIF APP1 is taken.
        if (marker->marker == JPEG_APP0 + 1 && marker->data_length > 6 &&
            std::memcmp(marker->data, "Exif\0\0", 6) == 0) {
            decoded.exif.assign(marker->data + 6, marker->data + marker->data_length);
            break;
        }
    }
    jpeg_start_decompress(&info);
    decoded.width = static_cast<int>(info.output_width);
    decoded.height = static_cast<int>(info.output_height);
    decoded.components = info.output_components;
    const std::size_t stride = static_cast<std::size_t>(decoded.width) * decoded.components;
    decoded.pixels.resize(stride * decoded.height);
    while (info.output_scanline < info.output_height) {
        // Each scanline is read straight into its place in pixels, at output_scanline * stride.
        JSAMPROW rows[] = {decoded.pixels.data() + stride * info.output_scanline};
        jpeg_read_scanlines(&info, rows, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return decoded;
}

std::vector<std::uint8_t> cmykToSrgb(const Bytes& profile, const std::vector<std::uint8_t>& cmyk) {
    // Every 4 input bytes give 3 output bytes, and a trailing partial pixel is dropped: 10 bytes
    // give 2 pixels, or 6 bytes.
    std::vector<std::uint8_t> rgb(cmyk.size() / 4 * 3);
    cmsHPROFILE from =
        cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform =
        cmsCreateTransform(from, TYPE_CMYK_8_REV, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC,
                           cmsFLAGS_BLACKPOINTCOMPENSATION);
    if (transform != nullptr) {
        cmsDoTransform(transform, cmyk.data(), rgb.data(),
                       static_cast<cmsUInt32Number>(cmyk.size() / 4));
        cmsDeleteTransform(transform);
    }
    cmsCloseProfile(from);
    cmsCloseProfile(srgb);
    return rgb;
}

} // namespace kelmora::testing
