// SPDX-License-Identifier: MIT
// JPEG through libjpeg: grey or colour; four-component files are refused.
#include "convert/readers.h"
#include "imaging/checked_size.h"
#include "imaging/jpeg_glue.h"

namespace kelmora::convert {
namespace {

// Holds libjpeg's decompressor. Each method that calls into libjpeg sets its own setjmp, since
// libjpeg's errors long-jump to the last one set and that frame must still be live.
class JpegSource : public RowSource {
public:
    explicit JpegSource(std::FILE* file) {
        info_.err = imaging::silentJpegErrors(errors_);
        jpeg_create_decompress(&info_);
        imaging::limitJpegMemory(info_);
        jpeg_stdio_src(&info_, file);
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

    // Starts decompressing; false on any error or an unsupported picture.
    bool start() {
        if (setjmp(errors_.jump) != 0) {
            return false;
        }
        jpeg_start_decompress(&info_);
        // Output sizes and components are known only after start; any other count of components,
        // such as four, is refused.
        return info_.output_width >= 1 && info_.output_height >= 1 &&
               (info_.output_components == 1 || info_.output_components == 3);
    }

    bool readRow(std::span<std::uint8_t> row) override {
        if (setjmp(errors_.jump) != 0) {
            return false;
        }
        JSAMPROW rows[] = {row.data()};
        // One scanline per call; row must hold output_width * output_components bytes.
        return jpeg_read_scanlines(&info_, rows, 1) == 1;
    }

    const jpeg_decompress_struct& info() const { return info_; }

private:
    jpeg_decompress_struct info_{};
    imaging::JpegErrorManager errors_{};
};

} // namespace

Accepted acceptJpeg(SourceFile& source) {
    std::uint8_t marker[2] = {};
    // Checks the two-byte start-of-image marker, then rewinds so that libjpeg reads from the
    // file's start.
    if (std::fseek(source.file, 0, SEEK_SET) != 0 || std::fread(marker, 1, 2, source.file) != 2 ||
        marker[0] != 0xFF || marker[1] != 0xD8 || std::fseek(source.file, 0, SEEK_SET) != 0) {
        return imaging::notThisFormat("no JPEG start-of-image marker");
    }
    auto jpeg = std::make_unique<JpegSource>(source.file);
    if (!jpeg->readHeader()) {
        return imaging::notThisFormat("JPEG header unreadable");
    }
    const jpeg_decompress_struct& info = jpeg->info();
    // Size caps and the file's length are checked after the header but before start, where libjpeg
    // sets up decoding for the claimed size. These checks give failed, not notThisFormat.
    if (!imaging::dimensionsAllowed(info.image_width, info.image_height)) {
        return imaging::failed("JPEG size outside the picture caps");
    }
    if (!imaging::scanDataCouldHold(info, source.size)) {
        return imaging::failed("JPEG too short for the picture it claims");
    }
    if (!jpeg->start()) {
        return imaging::notThisFormat("JPEG header unreadable");
    }
    jpeg->width = static_cast<int>(info.output_width);
    jpeg->height = static_cast<int>(info.output_height);
    // One component is grey; start has allowed only 1 or 3.
    jpeg->form = info.output_components == 1 ? PixelForm::Gray : PixelForm::Colour;
    return std::unique_ptr<RowSource>(std::move(jpeg));
}

} // namespace kelmora::convert
