// SPDX-License-Identifier: MIT
// PNG through libpng: bit depth 8 or less for ConvertImageFile, 16 bits (scaled to 8) for the
// command line as well. Palettes stay indices into the palette as stored; grey below 8 bits is
// scaled up; grey with alpha is read as grey unless alpha is asked for; interlaced files are
// de-interlaced. Gamma is corrected (display gamma 2.2) only when it is off by more than 5%.
#include "convert/readers/file_reader.h"
#include "convert/readers/png_reading.h"
#include "convert/readers/reader_messages.h"
#include "convert/readers/reader_table.h"
#include "imaging/checked_size.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <png.h>
#include <string>
#include <string_view>
#include <vector>

namespace kelmora::convert {
namespace {

constexpr double kDisplayGamma = 2.2;
constexpr double kDefaultFileGamma = 0.45455;
constexpr png_alloc_size_t kAncillaryChunkLimit = 8 * 1024 * 1024;
// The largest EXIF block one APP1 marker holds, after its "Exif\0\0".
constexpr std::uint32_t kLargestExif = 65527;

// Whether the chunks before the image data hold an eXIf small enough for the JPEG. libpng takes
// storage for the length an eXIf claims before it reads a byte of it, so a larger one is left
// unread. Only the chunks' headers are read, at most 1,000 of them.
bool holdsAnExifThatFits(std::FILE* file, std::uint64_t fileSize) {
    constexpr int kMostChunks = 1000;
    std::uint64_t at = 8;
    for (int chunk = 0; chunk < kMostChunks && at + 8 <= fileSize; ++chunk) {
        std::uint8_t header[8];
        if (!readAt(file, at, header)) {
            return false;
        }
        const std::uint32_t length = std::uint32_t{header[0]} << 24 |
                                     std::uint32_t{header[1]} << 16 |
                                     std::uint32_t{header[2]} << 8 | header[3];
        const std::string_view type(reinterpret_cast<const char*>(header + 4), 4);
        if (type == "eXIf") {
            return length <= kLargestExif;
        }
        if (type == "IDAT" || type == "IEND") {
            return false;
        }
        at += std::uint64_t{12} + length;
    }
    return false;
}

constexpr char kCutShort[] = "PNG cut short";

// The error's text goes to the reader's messages (the error pointer), where there are any.
[[noreturn]] void jumpBack(png_structp png, png_const_charp message) {
    if (auto* messages = static_cast<ReaderMessages*>(png_get_error_ptr(png))) {
        messages->fail(std::strcmp(message, kCutShort) == 0
                           ? std::string(kCutShort)
                           : std::string("PNG data damaged: ") + message);
    }
    png_longjmp(png, 1);
}
void discardWarning(png_structp, png_const_charp) {}

void readFromFile(png_structp png, png_bytep data, png_size_t length) {
    auto* file = static_cast<std::FILE*>(png_get_io_ptr(png));
    if (std::fread(data, 1, length, file) != length) {
        png_error(png, kCutShort);
    }
}

class PngSource : public RowSource {
public:
    explicit PngSource(ReaderMessages* messages) {
        png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, messages, &jumpBack, &discardWarning);
        info_ = png_ != nullptr ? png_create_info_struct(png_) : nullptr;
    }
    ~PngSource() override { png_destroy_read_struct(&png_, &info_, nullptr); }
    PngSource(const PngSource&) = delete;
    PngSource& operator=(const PngSource&) = delete;

    // Signature and every chunk up to the image data: false on any error. `exif`: an eXIf chunk
    // is read, where metadata is asked for and the chunk fits the JPEG.
    bool readInfo(std::FILE* file, const ReadingRequest& request, bool exif) {
        if (png_ == nullptr || info_ == nullptr || setjmp(png_jmpbuf(png_)) != 0) {
            return false;
        }
        request_ = request;
        png_set_read_fn(png_, file, &readFromFile);
        // Chunks that change no pixel the converter writes (text, suggested palettes, histograms,
        // calibration, time, and Exif unless metadata is asked for and it fits) are skipped unread,
        // so a chunk that claims a gigabyte costs nothing. The other ancillary chunks are held to 8
        // MB.
        static constexpr png_byte kSkippedChunks[] =
            "tEXt\0zTXt\0iTXt\0sPLT\0hIST\0pCAL\0sCAL\0tIME\0eXIf";
        png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_NEVER, kSkippedChunks,
                                    sizeof kSkippedChunks / 5 - (exif ? 1 : 0));
        png_set_chunk_malloc_max(png_, kAncillaryChunkLimit);
        png_read_info(png_, info_);
        return true;
    }

    int bitDepth() const { return png_get_bit_depth(png_, info_); }

    // 8-bit grey or RGB, not interlaced, nothing corrected: libpng gives the samples as stored.
    bool plainSamples() const {
        return storedBitDepth_ == 8 && passes_ == 1 && !gammaCorrected_ &&
               (storedColourType_ == PNG_COLOR_TYPE_RGB ||
                storedColourType_ == PNG_COLOR_TYPE_GRAY);
    }

    bool withinTheCaps() const {
        return imaging::dimensionsAllowed(png_get_image_width(png_, info_),
                                          png_get_image_height(png_, info_));
    }

    // Deflate gives at most 1,032 bytes per byte it reads, so a whole file holds at least the
    // picture's packed samples over 1,032; fewer bytes claim more than they can hold.
    bool couldHold(std::uint64_t fileSize) const {
        constexpr std::uint64_t kMostDeflateExpansion = 1032;
        const std::uint64_t bits = std::uint64_t{png_get_image_width(png_, info_)} *
                                   png_get_image_height(png_, info_) *
                                   png_get_bit_depth(png_, info_) * png_get_channels(png_, info_);
        return fileSize * kMostDeflateExpansion >= bits / 8;
    }

    // Sets up the transformations; false on error.
    bool start() {
        if (setjmp(png_jmpbuf(png_)) != 0) {
            return false;
        }
        const int colourType = png_get_color_type(png_, info_);
        // As stored: the transformations set below change what libpng reports.
        storedColourType_ = colourType;
        storedBitDepth_ = png_get_bit_depth(png_, info_);
        width = static_cast<int>(png_get_image_width(png_, info_));
        height = static_cast<int>(png_get_image_height(png_, info_));
        if (!imaging::dimensionsAllowed(width, height)) {
            return false;
        }
        png_set_packing(png_);
        png_set_scale_16(png_);
        if (request_.metadata) {
            readMetadata();
        }
        if (colourType == PNG_COLOR_TYPE_PALETTE) {
            form = PixelForm::Indexed;
            png_colorp entries = nullptr;
            int count = 0;
            if (png_get_PLTE(png_, info_, &entries, &count) != 0) {
                for (int i = 0; i < count && i < 256; ++i) {
                    palette[i] = {entries[i].red, entries[i].green, entries[i].blue};
                }
            }
            png_bytep alphas = nullptr;
            if (request_.alpha && png_get_tRNS(png_, info_, &alphas, &count, nullptr) != 0 &&
                alphas != nullptr) {
                for (int i = 0; i < count && i < 256; ++i) {
                    palette[i].alpha = alphas[i];
                }
            }
        } else {
            applyGamma();
            if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) {
                form = PixelForm::Gray;
                png_set_expand_gray_1_2_4_to_8(png_);
                if (colourType == PNG_COLOR_TYPE_GRAY_ALPHA) {
                    if (request_.alpha) {
                        form = PixelForm::GrayAlpha;
                    } else {
                        png_set_strip_alpha(png_);
                    }
                }
            } else if (colourType == PNG_COLOR_TYPE_RGB_ALPHA) {
                form = PixelForm::ColourAlpha;
                png_set_swap_alpha(png_);
            } else {
                form = PixelForm::Colour;
            }
        }
        passes_ = png_set_interlace_handling(png_);
        png_read_update_info(png_, info_);
        return png_get_rowbytes(png_, info_) ==
               static_cast<std::size_t>(width) * bytesPerPixel(form);
    }

    bool readRow(std::span<std::uint8_t> row) override {
        if (setjmp(png_jmpbuf(png_)) != 0) {
            return false;
        }
        if (passes_ == 1) {
            png_read_row(png_, row.data(), nullptr);
            return true;
        }
        // Interlaced: every pass is needed before the first row is whole.
        if (image_.empty()) {
            image_.resize(static_cast<std::size_t>(height) * row.size());
            rowPointers_.resize(static_cast<std::size_t>(height));
            for (int y = 0; y < height; ++y) {
                rowPointers_[y] = image_.data() + static_cast<std::size_t>(y) * row.size();
            }
            png_read_image(png_, rowPointers_.data());
        }
        std::copy_n(image_.data() + static_cast<std::size_t>(next_++) * row.size(), row.size(),
                    row.begin());
        return true;
    }

private:
    // The ICC profile (iCCP) and the EXIF block (eXIf) before the image data.
    void readMetadata() {
        png_charp name = nullptr;
        int compression = 0;
        png_bytep profile = nullptr;
        png_uint_32 profileSize = 0;
        if (png_get_iCCP(png_, info_, &name, &compression, &profile, &profileSize) != 0) {
            metadata.iccProfile.assign(profile, profile + profileSize);
        }
        png_bytep exif = nullptr;
        png_uint_32 exifSize = 0;
        if (png_get_eXIf_1(png_, info_, &exifSize, &exif) != 0) {
            metadata.exif.assign(exif, exif + exifSize);
        }
    }

    void applyGamma() {
        double fileGamma = kDefaultFileGamma;
        double stored = 0.0;
        if (png_get_valid(png_, info_, PNG_INFO_sRGB) == 0 &&
            png_get_gAMA(png_, info_, &stored) != 0) {
            fileGamma = stored;
        }
        if (std::fabs(kDisplayGamma * fileGamma - 1.0) > 0.05) {
            png_set_gamma(png_, kDisplayGamma, fileGamma);
            gammaCorrected_ = true;
        }
    }

    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    ReadingRequest request_;
    int passes_ = 1;
    bool gammaCorrected_ = false;
    int storedColourType_ = -1;
    int storedBitDepth_ = 0;
    int next_ = 0;
    // Members, not locals: an error jumps out of libpng past any local's destructor.
    std::vector<std::uint8_t> image_;
    std::vector<png_bytep> rowPointers_;
};

} // namespace

bool givesStoredSamples(const RowSource& accepted) {
    return static_cast<const PngSource&>(accepted).plainSamples();
}

bool hasPngSignature(imaging::FirstBytes bytes) {
    return bytes.size() >= 8 && png_sig_cmp(bytes.data(), 0, 8) == 0;
}

Accepted acceptPngOf(SourceFile& source, bool deep) {
    if (!hasPngSignature(source.first())) {
        return imaging::notThisFormat("no PNG signature");
    }
    auto png = std::make_unique<PngSource>(source.messages);
    const bool exif = source.request.metadata && holdsAnExifThatFits(source.file, source.size);
    if (std::fseek(source.file, 0, SEEK_SET) != 0 ||
        !png->readInfo(source.file, source.request, exif)) {
        return imaging::signatureOnly("PNG chunks before the image data unreadable");
    }
    if ((png->bitDepth() > 8) != deep) {
        return imaging::notThisFormat(deep ? "PNG of 8 bits or fewer per sample"
                                           : "PNG of more than 8 bits per sample");
    }
    if (!png->withinTheCaps()) {
        return imaging::overCaps("PNG" KELMORA_OVER_THE_CAPS);
    }
    if (!png->couldHold(source.size)) {
        return imaging::failed("PNG too short for the picture it claims");
    }
    if (!png->start()) {
        return imaging::failed("PNG header damaged");
    }
    return std::unique_ptr<RowSource>(std::move(png));
}

Accepted acceptPng(SourceFile& source) {
    return acceptPngOf(source, false);
}

Accepted acceptPngOf16Bits(SourceFile& source) {
    return acceptPngOf(source, true);
}

} // namespace kelmora::convert
