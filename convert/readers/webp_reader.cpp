// SPDX-License-Identifier: MIT
// WebP through libwebp, for the command line: a still picture (lossy, lossless, with alpha) or
// the first frame of an animation laid on its canvas. The header is checked against the caps and
// the data bound from a prefix of the file; only then is the file read whole and the frame
// decoded whole, before the source is given, so that a frame that cannot be decoded is refused
// as damaged rather than cut short halfway through the target.
//
// The first frame is decoded straight into a zeroed canvas at its offset: as libwebp's animation
// decoder composites it (a key frame on a transparent canvas, neither blended nor disposed).
// Without alpha asked for, the frame is decoded as RGB: the colours stored under transparent
// pixels (for lossless files, what the encoder kept there), and black where no frame covers
// the canvas.
#include "convert/readers/reader_table.h"
#include "imaging/checked_size.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>
#include <webp/decode.h>
#include <webp/demux.h>

namespace kelmora::convert {
namespace {

constexpr std::size_t kRiffHeader = 12;
// Enough for the RIFF header, VP8X and the first bytes of a VP8 or VP8L chunk; a VP8X file whose
// image chunk lies further on is still measured by its VP8X canvas.
constexpr std::size_t kFeaturePrefix = 4096;
static_assert(kFeaturePrefix <= kFirstBytes, "read with the source's first bytes");

std::uint32_t littleEndian32(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

// The fewest bytes that can hold a picture of this size. Lossy (VP8): every 16 x 16 macroblock
// codes its luma and chroma prediction modes with a key frame's fixed probabilities, at least
// 1.6 bits a macroblock; one bit is taken. Lossless (VP8L) has no floor (a prefix code of one
// symbol costs no bits), so the bound taken is one bit per longest backward reference (4,096
// pixels): libwebp's own encoder spends about 1.4 bits on each for a picture of one colour, so
// only pictures of near one colour coded tighter than libwebp codes them are refused. An
// animation's canvas, where no frame covers it, costs no bits either: it is held to the
// lossless bound as well.
bool couldHold(std::uint64_t bytes, std::uint64_t width, std::uint64_t height, bool lossy) {
    if (lossy) {
        const std::uint64_t macroblocks = ((width + 15) / 16) * ((height + 15) / 16);
        return bytes * 8 >= macroblocks;
    }
    constexpr std::uint64_t kLongestReference = 4096;
    return bytes * 8 * kLongestReference >= width * height;
}

struct DemuxDeleter {
    void operator()(WebPDemuxer* demux) const { WebPDemuxDelete(demux); }
};

// The decoded canvas, handed out a row at a time without a copy.
class WebpSource : public RowSource {
public:
    WebpSource(int canvasWidth, int canvasHeight, PixelForm pixelForm, std::size_t canvasBytes)
        : pixels_(canvasBytes) {
        width = canvasWidth;
        height = canvasHeight;
        form = pixelForm;
    }

    std::span<std::uint8_t> canvas() { return pixels_; }

    bool readRow(std::span<std::uint8_t> row) override {
        const std::span<const std::uint8_t> next = nextRow(row);
        std::copy(next.begin(), next.end(), row.begin());
        return !next.empty();
    }

    std::span<const std::uint8_t> nextRow(std::span<std::uint8_t>) override {
        const std::size_t stride = static_cast<std::size_t>(width) * bytesPerPixel(form);
        if (next_ >= height) {
            return {};
        }
        return std::span<const std::uint8_t>(pixels_).subspan(
            static_cast<std::size_t>(next_++) * stride, stride);
    }

private:
    std::vector<std::uint8_t> pixels_;
    int next_ = 0;
};

void readMetadata(const WebPDemuxer* demux, Metadata& metadata) {
    WebPChunkIterator chunk{};
    if (WebPDemuxGetChunk(demux, "ICCP", 1, &chunk) != 0) {
        metadata.iccProfile.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
    }
    WebPDemuxReleaseChunkIterator(&chunk);
    if (WebPDemuxGetChunk(demux, "EXIF", 1, &chunk) != 0) {
        // Some writers keep the "Exif\0\0" of a JPEG's APP1 before the TIFF structure.
        static constexpr std::array<std::uint8_t, 6> kExifPrefix = {'E', 'x', 'i', 'f', 0, 0};
        const std::uint8_t* bytes = chunk.chunk.bytes;
        std::size_t size = chunk.chunk.size;
        if (size >= kExifPrefix.size() &&
            std::equal(kExifPrefix.begin(), kExifPrefix.end(), bytes)) {
            bytes += kExifPrefix.size();
            size -= kExifPrefix.size();
        }
        metadata.exif.assign(bytes, bytes + size);
    }
    WebPDemuxReleaseChunkIterator(&chunk);
}

// Decodes the frame's image data into the canvas at the frame's place.
bool decodeFrame(const WebPIterator& frame, WebpSource& source) {
    WebPDecoderConfig config;
    if (WebPInitDecoderConfig(&config) == 0) {
        return false;
    }
    const int bytes = bytesPerPixel(source.form);
    const std::size_t stride = static_cast<std::size_t>(source.width) * bytes;
    const std::size_t offset = static_cast<std::size_t>(frame.y_offset) * stride +
                               static_cast<std::size_t>(frame.x_offset) * bytes;
    const std::span<std::uint8_t> canvas = source.canvas();
    config.output.colorspace = source.form == PixelForm::ColourAlpha ? MODE_ARGB : MODE_RGB;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = canvas.data() + offset;
    config.output.u.RGBA.stride = static_cast<int>(stride);
    config.output.u.RGBA.size = canvas.size() - offset;
    const VP8StatusCode status = WebPDecode(frame.fragment.bytes, frame.fragment.size, &config);
    WebPFreeDecBuffer(&config.output);
    return status == VP8_STATUS_OK;
}

} // namespace

bool hasWebpSignature(imaging::FirstBytes bytes) {
    return bytes.size() >= kRiffHeader && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
           std::memcmp(bytes.data() + 8, "WEBP", 4) == 0;
}

Accepted acceptWebp(SourceFile& source) {
    const std::span<const std::uint8_t> prefix =
        source.first().first(std::min<std::size_t>(source.first().size(), kFeaturePrefix));
    const std::size_t prefixSize = prefix.size();
    if (!hasWebpSignature(prefix)) {
        return imaging::notThisFormat("no WebP header");
    }
    // The RIFF size counts from the form type on; bytes after it are not the picture's.
    const std::uint64_t dataSize = std::uint64_t{littleEndian32(prefix.data() + 4)} + 8;
    if (dataSize > source.size || dataSize < kRiffHeader + 8) {
        return imaging::failed("WebP cut short, or its RIFF size damaged");
    }
    const std::size_t headerSize =
        static_cast<std::size_t>(std::min<std::uint64_t>(prefixSize, dataSize));
    WebPBitstreamFeatures features{};
    const VP8StatusCode status = WebPGetFeatures(prefix.data(), headerSize, &features);
    if (status == VP8_STATUS_UNSUPPORTED_FEATURE) {
        return imaging::unsupportedKind("WebP of a kind libwebp does not read");
    }
    if (status != VP8_STATUS_OK) {
        return imaging::failed("WebP header unreadable");
    }
    if (!imaging::dimensionsAllowed(features.width, features.height)) {
        return imaging::overCaps("WebP" KELMORA_OVER_THE_CAPS);
    }
    constexpr int kLossy = 1;
    if (!couldHold(dataSize, static_cast<std::uint64_t>(features.width),
                   static_cast<std::uint64_t>(features.height),
                   features.format == kLossy && features.has_animation == 0)) {
        return imaging::failed("WebP too short for the picture it claims");
    }

    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(dataSize));
    if (std::fseek(source.file, 0, SEEK_SET) != 0 ||
        std::fread(bytes.data(), 1, bytes.size(), source.file) != bytes.size()) {
        return imaging::failed("WebP cut short");
    }
    // The container's reserved flag bits are for later versions, and readers are to ignore them;
    // libwebp's decoder does, but its demuxer refuses the file. The copy read here is ours.
    constexpr std::size_t kVp8xFlags = kRiffHeader + 8;
    constexpr std::uint8_t kKnownVp8xFlags = 0x3E; // ICC, alpha, EXIF, XMP, animation
    if (bytes.size() > kVp8xFlags && std::memcmp(bytes.data() + kRiffHeader, "VP8X", 4) == 0) {
        bytes[kVp8xFlags] &= kKnownVp8xFlags;
    }
    const WebPData data{bytes.data(), bytes.size()};
    const std::unique_ptr<WebPDemuxer, DemuxDeleter> demux(WebPDemux(&data));
    if (!demux) {
        return imaging::failed("WebP chunks damaged");
    }
    const auto canvasWidth = static_cast<int>(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH));
    const auto canvasHeight = static_cast<int>(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT));
    if (canvasWidth != features.width || canvasHeight != features.height) {
        return imaging::failed("WebP chunks damaged");
    }
    WebPIterator frame{};
    if (WebPDemuxGetFrame(demux.get(), 1, &frame) == 0) {
        return imaging::failed("WebP without a frame");
    }
    // Alpha where the frame has it, or where the canvas shows beyond the frame.
    const bool covers = frame.x_offset == 0 && frame.y_offset == 0 && frame.width == canvasWidth &&
                        frame.height == canvasHeight;
    const bool alpha =
        source.request.alpha && (frame.has_alpha != 0 || features.has_alpha != 0 || !covers);
    const PixelForm form = alpha ? PixelForm::ColourAlpha : PixelForm::Colour;
    const std::optional<std::size_t> canvasBytes = imaging::checkedMul(
        static_cast<std::size_t>(canvasWidth) * static_cast<std::size_t>(canvasHeight),
        static_cast<std::size_t>(bytesPerPixel(form)));
    if (!canvasBytes || frame.x_offset < 0 || frame.y_offset < 0 ||
        frame.x_offset + frame.width > canvasWidth ||
        frame.y_offset + frame.height > canvasHeight) {
        WebPDemuxReleaseIterator(&frame);
        return imaging::failed("WebP frame outside its canvas");
    }
    auto webp = std::make_unique<WebpSource>(canvasWidth, canvasHeight, form, *canvasBytes);
    const bool decoded = decodeFrame(frame, *webp);
    WebPDemuxReleaseIterator(&frame);
    if (!decoded) {
        return imaging::failed("WebP frame cannot be decoded");
    }
    if (source.request.metadata) {
        readMetadata(demux.get(), webp->metadata);
    }
    return std::unique_ptr<RowSource>(std::move(webp));
}

} // namespace kelmora::convert
