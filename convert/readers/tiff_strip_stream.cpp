// SPDX-License-Identifier: MIT
#include "convert/readers/tiff_strip_stream.h"

#include <system_error>

namespace kelmora::convert {

bool TiffStripStream::start(TIFF* tiff, int firstRow) {
    if (TIFFIsTiled(tiff)) {
        return false;
    }
    TIFFRGBAImage& image = hook_.image;
    char message[1024];
    // As TIFFReadRGBAImageOriented begins it: errors do not stop the reading, top row first.
    if (!TIFFRGBAImageBegin(&image, tiff, 0, message)) {
        return false;
    }
    // Any other stored orientation flips rows or columns over the whole raster afterwards.
    if (image.orientation != ORIENTATION_TOPLEFT || image.put.any == nullptr) {
        TIFFRGBAImageEnd(&image);
        return false;
    }
    image.req_orientation = ORIENTATION_TOPLEFT;
    image.row_offset = firstRow;
    if (image.isContig) {
        contig_ = image.put.contig;
        image.put.contig = &TiffStripStream::putContig;
    } else {
        separate_ = image.put.separate;
        image.put.separate = &TiffStripStream::putSeparate;
    }
    try {
        thread_ = std::thread(&TiffStripStream::run, this);
    } catch (const std::system_error&) {
        TIFFRGBAImageEnd(&image);
        return false;
    }
    return true;
}

TiffStripStream::TiffStripStream(int width, int height, std::atomic<bool>& stop)
    : width_(width)
    , height_(height)
    , stop_(stop)
    , queue_(static_cast<std::size_t>(width) * 3) {
    hook_.stream = this;
}

TiffStripStream::~TiffStripStream() {
    if (thread_.joinable()) {
        stop_ = true;
        queue_.abandon();
        thread_.join();
    }
}

void TiffStripStream::run() {
    // The raster is never written: the put wrappers write into their own band. libtiff only
    // offsets this pointer to tell them where rows would go.
    std::uint32_t unused = 0;
    read_ = TIFFRGBAImageGet(&hook_.image, &unused, static_cast<std::uint32_t>(width_),
                             static_cast<std::uint32_t>(height_)) != 0;
    TIFFRGBAImageEnd(&hook_.image);
    queue_.finish();
}

bool TiffStripStream::readRow(std::span<std::uint8_t> row) {
    if (!queue_.pop(row)) {
        return false;
    }
    // The whole-picture reading fails when libtiff does, even after its last row: so does this.
    if (++rowsTaken_ == height_) {
        thread_.join();
        return read_;
    }
    return true;
}

std::uint32_t* TiffStripStream::band(std::uint32_t width, std::uint32_t rows) {
    band_.resize(static_cast<std::size_t>(width) * rows);
    return band_.data();
}

void TiffStripStream::deliver(std::uint32_t width, std::uint32_t rows) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width) * rows * 3);
    for (std::size_t i = 0; i < band_.size(); ++i) {
        bytes[3 * i] = static_cast<std::uint8_t>(TIFFGetR(band_[i]));
        bytes[3 * i + 1] = static_cast<std::uint8_t>(TIFFGetG(band_[i]));
        bytes[3 * i + 2] = static_cast<std::uint8_t>(TIFFGetB(band_[i]));
    }
    queue_.push(std::move(bytes));
}

// Called by libtiff for each strip with whole rows of the full width, top row first: the band
// takes the place of the raster, with the same row stride.
void TiffStripStream::putContig(TIFFRGBAImage* image, std::uint32_t*, std::uint32_t x,
                                std::uint32_t y, std::uint32_t width, std::uint32_t rows,
                                std::int32_t fromSkew, std::int32_t toSkew,
                                unsigned char* samples) {
    TiffStripStream& stream = *reinterpret_cast<PutHook*>(image)->stream;
    if (stream.queue_.abandoned()) {
        return;
    }
    stream.contig_(image, stream.band(width, rows), x, y, width, rows, fromSkew, toSkew, samples);
    stream.deliver(width, rows);
}

void TiffStripStream::putSeparate(TIFFRGBAImage* image, std::uint32_t*, std::uint32_t x,
                                  std::uint32_t y, std::uint32_t width, std::uint32_t rows,
                                  std::int32_t fromSkew, std::int32_t toSkew, unsigned char* red,
                                  unsigned char* green, unsigned char* blue, unsigned char* alpha) {
    TiffStripStream& stream = *reinterpret_cast<PutHook*>(image)->stream;
    if (stream.queue_.abandoned()) {
        return;
    }
    stream.separate_(image, stream.band(width, rows), x, y, width, rows, fromSkew, toSkew, red,
                     green, blue, alpha);
    stream.deliver(width, rows);
}

} // namespace kelmora::convert
