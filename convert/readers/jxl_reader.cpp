// SPDX-License-Identifier: MIT
// JPEG XL through libjxl, for the command line: the first frame as shown (animations coalesced),
// turned and mirrored as the file says, as 8-bit RGB or grey, with alpha where it is asked for,
// and the ICC profile of the decoded pixels. libjxl decodes the whole frame at once, on the
// conversion's threads; the rows are then views into it.
#include "convert/readers/file_reader.h"
#include "convert/readers/held_rows.h"
#include "convert/readers/reader_table.h"
#include "imaging/checked_size.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <jxl/decode.h>
#include <jxl/thread_parallel_runner.h>
#include <memory>
#include <vector>

namespace kelmora::convert {
namespace {

// A bare codestream, and the container's signature box.
constexpr std::array<std::uint8_t, 2> kCodestream = {0xFF, 0x0A};
constexpr std::array<std::uint8_t, 12> kContainer = {0x00, 0x00, 0x00, 0x0C, 'J',  'X',
                                                     'L',  ' ',  0x0D, 0x0A, 0x87, 0x0A};

// A file holds at least a byte for every this many pixels of its picture, as for HEIF: a few
// bytes could otherwise claim a picture of gigabytes that libjxl would hold before it found the
// data missing. libjxl 0.7 codes a flat 4000 x 3000 picture in 599 to 3,383 bytes (lossy or
// lossless, at every effort), at most 20,033 pixels a byte.
constexpr std::uint64_t kMostPixelsPerByte = 65536;

// The most an ICC profile may claim, as for the other readers' profiles.
constexpr std::size_t kLargestProfile = 8 * 1024 * 1024;

// libjxl is given the file in pieces of this size, so that it never holds the whole file.
constexpr std::size_t kInputPiece = 256 * 1024;

struct DecoderDestroy {
    void operator()(JxlDecoder* decoder) const { JxlDecoderDestroy(decoder); }
};
struct RunnerDestroy {
    void operator()(void* runner) const { JxlThreadParallelRunnerDestroy(runner); }
};
using Decoder = std::unique_ptr<JxlDecoder, DecoderDestroy>;
using Runner = std::unique_ptr<void, RunnerDestroy>;

// The first frame as libjxl decoded it, rows packed.
class JxlSource : public HeldRows {
public:
    JxlSource(std::vector<std::uint8_t> pixels, int width, int height, PixelForm form)
        : pixels_(std::move(pixels)) {
        this->width = width;
        this->height = height;
        this->form = form;
        hold(pixels_.data(), static_cast<std::size_t>(width) * bytesPerPixel(form));
    }

private:
    std::vector<std::uint8_t> pixels_;
};

PixelForm formOf(int channels) {
    switch (channels) {
    case 1:
        return PixelForm::Gray;
    case 2:
        return PixelForm::GrayAlpha;
    case 4:
        return PixelForm::ColourAlpha;
    default:
        return PixelForm::Colour;
    }
}

// Feeds libjxl the file a piece at a time, with the bytes it has not taken yet before each new
// piece, as it asks.
class Input {
public:
    Input(std::FILE* file, std::uint64_t size)
        : file_(file)
        , size_(size) {}

    // False at the end of the file, the bytes not taken yet left with libjxl.
    bool more(JxlDecoder* decoder) {
        const std::uint64_t left = size_ - position_;
        if (left == 0) {
            return false;
        }
        const std::size_t unread = held_.empty() ? 0 : JxlDecoderReleaseInput(decoder);
        held_.erase(held_.begin(), held_.end() - static_cast<std::ptrdiff_t>(unread));
        const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(left, kInputPiece));
        held_.resize(unread + piece);
        if (!readAt(file_, position_, std::span(held_).subspan(unread))) {
            return false;
        }
        position_ += piece;
        JxlDecoderSetInput(decoder, held_.data(), held_.size());
        return true;
    }

private:
    std::FILE* file_;
    std::uint64_t size_;
    std::uint64_t position_ = 0;
    std::vector<std::uint8_t> held_;
};

// The ICC profile of the pixels as decoded: the file's own, or the one libjxl decodes a lossy
// (XYB) picture into.
std::vector<std::uint8_t> profileOf(const JxlDecoder* decoder) {
    std::size_t size = 0;
    if (JxlDecoderGetICCProfileSize(decoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &size) !=
            JXL_DEC_SUCCESS ||
        size == 0 || size > kLargestProfile) {
        return {};
    }
    std::vector<std::uint8_t> profile(size);
    if (JxlDecoderGetColorAsICCProfile(decoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
                                       profile.data(), size) != JXL_DEC_SUCCESS) {
        return {};
    }
    return profile;
}

} // namespace

bool hasJxlSignature(imaging::FirstBytes bytes) {
    const auto opensWith = [&](std::span<const std::uint8_t> signature) {
        return bytes.size() >= signature.size() &&
               std::equal(signature.begin(), signature.end(), bytes.begin());
    };
    return opensWith(kCodestream) || opensWith(kContainer);
}

#ifndef KELMORA_JXL_LIBRARY
// Linked rather than loaded on demand (jxl_on_demand.cpp): there from the start.
bool loadJxlLibrary() {
    return true;
}
#endif

Accepted acceptJxl(SourceFile& source) {
    if (!hasJxlSignature(source.first())) {
        return imaging::notThisFormat("no JPEG XL signature");
    }
    Decoder decoder(JxlDecoderCreate(nullptr));
    if (!decoder) {
        return imaging::unsupportedKind("JPEG XL, and libjxl cannot be loaded");
    }
    if (source.request.alpha &&
        JxlDecoderSetUnpremultiplyAlpha(decoder.get(), JXL_TRUE) != JXL_DEC_SUCCESS) {
        return imaging::failed("JPEG XL decoder not made");
    }
    const int threads = threadsOf(source.request.threads);
    Runner runner(threads >= 2 ? JxlThreadParallelRunnerCreate(nullptr, threads) : nullptr);
    if (runner && JxlDecoderSetParallelRunner(decoder.get(), &JxlThreadParallelRunner,
                                              runner.get()) != JXL_DEC_SUCCESS) {
        return imaging::failed("JPEG XL decoder not made");
    }
    if (JxlDecoderSubscribeEvents(decoder.get(), JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING |
                                                     JXL_DEC_FULL_IMAGE) != JXL_DEC_SUCCESS) {
        return imaging::failed("JPEG XL decoder not made");
    }
    Input input(source.file, source.size);
    JxlBasicInfo info{};
    JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
    std::vector<std::uint8_t> profile;
    // libjxl asked for bytes past the end: a file cut short, unless its last box runs to the end
    // of the file, which libjxl can tell only once the input is closed.
    bool pastTheEnd = false;
    for (;;) {
        switch (JxlDecoderProcessInput(decoder.get())) {
        case JXL_DEC_NEED_MORE_INPUT:
            if (!input.more(decoder.get())) {
                if (pastTheEnd) {
                    return imaging::failed("JPEG XL cut short");
                }
                pastTheEnd = true;
                JxlDecoderCloseInput(decoder.get());
            }
            break;
        case JXL_DEC_BASIC_INFO: {
            if (JxlDecoderGetBasicInfo(decoder.get(), &info) != JXL_DEC_SUCCESS) {
                return imaging::failed("JPEG XL damaged");
            }
            // libjxl turns the picture as its orientation says: 5 to 8 swap the sides.
            const bool turned = info.orientation >= JXL_ORIENT_TRANSPOSE;
            const std::uint64_t w = turned ? info.ysize : info.xsize;
            const std::uint64_t h = turned ? info.xsize : info.ysize;
            if (!imaging::dimensionsAllowed(w, h)) {
                return imaging::overCaps("JPEG XL" KELMORA_OVER_THE_CAPS);
            }
            if (w * h >
                std::min<std::uint64_t>(source.size, imaging::kMaxPixels) * kMostPixelsPerByte) {
                return imaging::failed("JPEG XL claims a picture far larger than its bytes hold");
            }
            width = static_cast<int>(w);
            height = static_cast<int>(h);
            const bool alpha = source.request.alpha && info.alpha_bits > 0;
            format.num_channels = (info.num_color_channels == 1 ? 1 : 3) + (alpha ? 1 : 0);
            break;
        }
        case JXL_DEC_COLOR_ENCODING:
            if (source.request.metadata) {
                profile = profileOf(decoder.get());
            }
            break;
        case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
            std::size_t size = 0;
            const std::uint64_t expected =
                std::uint64_t{static_cast<std::uint32_t>(width)} * height * format.num_channels;
            if (JxlDecoderImageOutBufferSize(decoder.get(), &format, &size) != JXL_DEC_SUCCESS ||
                size != expected) {
                return imaging::failed("JPEG XL of a layout libjxl does not give whole");
            }
            pixels.resize(size);
            if (JxlDecoderSetImageOutBuffer(decoder.get(), &format, pixels.data(), size) !=
                JXL_DEC_SUCCESS) {
                return imaging::failed("JPEG XL damaged");
            }
            break;
        }
        case JXL_DEC_FULL_IMAGE: {
            // The first frame is the picture; the rest of an animation is not read.
            auto jxl = std::make_unique<JxlSource>(std::move(pixels), width, height,
                                                   formOf(static_cast<int>(format.num_channels)));
            jxl->metadata.iccProfile = std::move(profile);
            return std::unique_ptr<RowSource>(std::move(jxl));
        }
        case JXL_DEC_SUCCESS:
            return imaging::failed("JPEG XL without a frame");
        default:
            return imaging::failed(pastTheEnd
                                       ? "JPEG XL cut short"
                                       : "JPEG XL damaged, or of a kind libjxl cannot decode");
        }
    }
}

} // namespace kelmora::convert
