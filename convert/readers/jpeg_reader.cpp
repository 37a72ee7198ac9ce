// SPDX-License-Identifier: MIT
// JPEG through libjpeg: grey or colour for ConvertImageFile; CMYK and YCCK, turned into RGB, for
// the command line as well.
#include "convert/readers/cmyk_to_rgb.h"
#include "convert/readers/exif_extent.h"
#include "convert/readers/lasting_text.h"
#include "convert/readers/reader_messages.h"
#include "convert/readers/reader_table.h"
#include "convert/readers/thumbnail_size.h"
#include "imaging/checked_size.h"
#include "imaging/jpeg_glue.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <jerror.h>
#include <string>

namespace kelmora::convert {
namespace {

constexpr int kApp1 = JPEG_APP0 + 1;
constexpr int kApp2 = JPEG_APP0 + 2;
constexpr std::uint8_t kExifIdentifier[] = {'E', 'x', 'i', 'f', 0, 0};
constexpr char kExifSpread[] = "the EXIF block spans several APP1 segments and was left out";
constexpr char kExifPastItsSegment[] =
    "the EXIF block points past its APP1 segment and was left out";

class JpegSource : public RowSource {
public:
    // `keepMarkers`: the APP1 and APP2 markers, where EXIF and the ICC profile are.
    JpegSource(std::FILE* file, bool keepMarkers, ReaderMessages* messages)
        : messages_(messages) {
        info_.err = imaging::silentJpegErrors(errors_);
        if (messages != nullptr) {
            errors_.onWarning = [](void* context, const char* text) {
                static_cast<ReaderMessages*>(context)->warn(text);
            };
            errors_.context = messages;
        }
        jpeg_create_decompress(&info_);
        imaging::limitJpegMemory(info_);
        jpeg_stdio_src(&info_, file);
        if (keepMarkers) {
            // Held within libjpeg's memory limit, and released with the decompressor.
            jpeg_save_markers(&info_, kApp1, 0xFFFF);
            jpeg_save_markers(&info_, kApp2, 0xFFFF);
        }
    }
    ~JpegSource() override { jpeg_destroy_decompress(&info_); }
    JpegSource(const JpegSource&) = delete;
    JpegSource& operator=(const JpegSource&) = delete;

    // Reads the header; false on any error.
    bool readHeader() {
        if (setjmp(errors_.jump) != 0) {
            return false;
        }
        jpeg_read_header(&info_, TRUE);
        return true;
    }

    bool isCmyk() const {
        return info_.jpeg_color_space == JCS_CMYK || info_.jpeg_color_space == JCS_YCCK;
    }

    // The ICC profile and the EXIF block of the saved markers; false on any error.
    bool readMetadata() {
        if (setjmp(errors_.jump) != 0) {
            return false;
        }
        JOCTET* profile = nullptr;
        unsigned int profileSize = 0;
        if (jpeg_read_icc_profile(&info_, &profile, &profileSize) != 0) {
            metadata.iccProfile.assign(profile, profile + profileSize);
            std::free(profile);
        }
        int exifSegments = 0;
        for (jpeg_saved_marker_ptr marker = info_.marker_list; marker != nullptr;
             marker = marker->next) {
            if (marker->marker == kApp1 && marker->data_length > sizeof kExifIdentifier &&
                std::memcmp(marker->data, kExifIdentifier, sizeof kExifIdentifier) == 0 &&
                ++exifSegments == 1) {
                metadata.exif.assign(marker->data + sizeof kExifIdentifier,
                                     marker->data + marker->data_length);
            }
        }
        // A block spread over several segments is not joined: writers differ in how they split
        // it, and its first part alone points past its end.
        if (exifSegments > 1 || exifReachesPastItsEnd(metadata.exif)) {
            metadata.exifLeftOut = exifSegments > 1 ? kExifSpread : kExifPastItsSegment;
            metadata.exif.clear();
        }
        return true;
    }

    // Starts decompressing; false on any error or an unsupported picture. A CMYK picture is
    // given as RGB through `cmyk`.
    bool start(std::unique_ptr<CmykToRgb> cmyk, int scaleInEighths) {
        if (setjmp(errors_.jump) != 0) {
            startFailed_ = true;
            return false;
        }
        if (cmyk) {
            info_.out_color_space = JCS_CMYK;
        }
        if (scaleInEighths != 8) {
            info_.scale_num = static_cast<unsigned int>(scaleInEighths);
            info_.scale_denom = 8;
        }
        jpeg_start_decompress(&info_);
        if (info_.output_width < 1 || info_.output_height < 1) {
            return false;
        }
        if (cmyk) {
            cmyk_ = std::move(cmyk);
            cmykRow_.resize(std::size_t{info_.output_width} * 4);
            return info_.output_components == 4;
        }
        return info_.output_components == 1 || info_.output_components == 3;
    }

    bool readRow(std::span<std::uint8_t> row) override {
        if (setjmp(errors_.jump) != 0) {
            if (messages_ != nullptr) {
                messages_->fail(errors_.error);
            }
            return false;
        }
        JSAMPROW rows[] = {cmyk_ ? cmykRow_.data() : row.data()};
        if (jpeg_read_scanlines(&info_, rows, 1) != 1) {
            return false;
        }
        if (cmyk_) {
            cmyk_->convert(cmykRow_, row, width);
        }
        if (info_.output_scanline == info_.output_height) {
            finish();
        }
        return true;
    }

    const jpeg_decompress_struct& info() const { return info_; }
    // start() met an error, rather than a picture of components it does not give.
    bool startFailed() const { return startFailed_; }

    // libjpeg's reason for the last error, and the kind of refusal it makes.
    imaging::Refusal headerRefusal() const {
        switch (errors_.manager.msg_code) {
        case JERR_BAD_PRECISION:
            return imaging::unsupportedKind("JPEG of other than 8 bits per sample");
        case JERR_SOF_UNSUPPORTED:
            return imaging::unsupportedKind("lossless or hierarchical JPEG");
        case JERR_EMPTY_IMAGE:
            return imaging::unsupportedKind("JPEG whose height is given by a DNL marker");
        default:
            return imaging::signatureOnly(lastingText(
                std::string("JPEG header unreadable: ") + errors_.error, "JPEG header unreadable"));
        }
    }

private:
    // Reads the file to its end-of-image marker after the last row, as djpeg does, so that a
    // file cut after its last scan's data is heard of too. The rows are whole already, so an
    // error here is damage, not a failure.
    void finish() {
        if (setjmp(errors_.jump) != 0) {
            if (messages_ != nullptr) {
                messages_->warn(errors_.error);
            }
            return;
        }
        jpeg_finish_decompress(&info_);
    }

    ReaderMessages* messages_ = nullptr;
    bool startFailed_ = false;
    jpeg_decompress_struct info_{};
    imaging::JpegErrorManager errors_{};
    std::unique_ptr<CmykToRgb> cmyk_;
    std::vector<std::uint8_t> cmykRow_;
};

// A JPEG of the colour spaces `cmyk` says: CMYK or YCCK, or else grey or colour.
Accepted acceptJpegOf(SourceFile& source, bool cmyk) {
    // libjpeg reads the stream from where it stands.
    if (!imaging::hasJpegSignature(source.first()) || std::fseek(source.file, 0, SEEK_SET) != 0) {
        return imaging::notThisFormat("no JPEG start-of-image marker");
    }
    // A CMYK picture's profile gives its colours, even where metadata is not kept.
    const bool markers = source.request.metadata || cmyk;
    auto jpeg = std::make_unique<JpegSource>(source.file, markers, source.messages);
    if (!jpeg->readHeader()) {
        return jpeg->headerRefusal();
    }
    if (cmyk && !jpeg->isCmyk()) {
        return imaging::notThisFormat("JPEG other than CMYK");
    }
    const jpeg_decompress_struct& info = jpeg->info();
    if (!imaging::dimensionsAllowed(info.image_width, info.image_height)) {
        return imaging::overCaps("JPEG" KELMORA_OVER_THE_CAPS);
    }
    if (!imaging::scanDataCouldHold(info, source.size)) {
        return imaging::failed("JPEG too short for the picture it claims");
    }
    if (markers && !jpeg->readMetadata()) {
        return imaging::failed("JPEG markers unreadable");
    }
    std::unique_ptr<CmykToRgb> toRgb;
    if (cmyk) {
        toRgb = std::make_unique<CmykToRgb>(jpeg->metadata.iccProfile, info.saw_Adobe_marker != 0);
        // No CMYK profile reaches the JPEG: the colours it gives are sRGB now.
        jpeg->metadata.iccProfile.clear();
    }
    if (!source.request.metadata) {
        jpeg->metadata = {};
    }
    // A thumbnail needs only a fraction of the picture: libjpeg's reduced inverse DCTs give it
    // for a fraction of the work.
    const PictureSize full{static_cast<int>(info.image_width), static_cast<int>(info.image_height)};
    const PictureSize box = source.request.thumbnailBox;
    const int eighths =
        box.width > 0 ? jpegScaleInEighths(full, neededForEitherTurn(full, box)) : 8;
    if (!jpeg->start(std::move(toRgb), eighths)) {
        if (jpeg->startFailed()) {
            return jpeg->headerRefusal();
        }
        return cmyk ? imaging::unsupportedKind("JPEG of this colour space")
                    : imaging::notThisFormat("JPEG of four components");
    }
    jpeg->width = static_cast<int>(info.output_width);
    jpeg->height = static_cast<int>(info.output_height);
    if (eighths != 8) {
        jpeg->fullSize = full;
    }
    jpeg->form = info.output_components == 1 ? PixelForm::Gray : PixelForm::Colour;
    if (cmyk) {
        jpeg->form = PixelForm::Colour;
    }
    return std::unique_ptr<RowSource>(std::move(jpeg));
}

} // namespace

Accepted acceptJpeg(SourceFile& source) {
    return acceptJpegOf(source, false);
}

Accepted acceptCmykJpeg(SourceFile& source) {
    return acceptJpegOf(source, true);
}

} // namespace kelmora::convert
