// SPDX-License-Identifier: MIT
// libtiff's RGBA reading of a picture stored in strips, top row first, run on a thread of its
// own so that rows stream into the encoder. libtiff's own put routine still turns each strip's
// samples into pixels; a wrapper around it hands the rows over as they are made, through a
// RowBandQueue. Every pixel therefore comes from the same libtiff routines as in the
// whole-picture reading, damaged strips included.
#pragma once

#include "convert/readers/row_band_queue.h"

#include <atomic>
#include <cstdint>
#include <span>
#include <thread>
#include <tiffio.h>
#include <type_traits>
#include <vector>

namespace kelmora::convert {

class TiffStripStream {
public:
    // `stop` is raised when the rows are no longer wanted, so that the file gives no more bytes.
    TiffStripStream(int width, int height, std::atomic<bool>& stop);
    ~TiffStripStream();
    TiffStripStream(const TiffStripStream&) = delete;
    TiffStripStream& operator=(const TiffStripStream&) = delete;

    // Starts the reading of `height` rows from `firstRow` on (libtiff's row offset); false when
    // the picture is not stored in strips top row first, when libtiff cannot begin it, or when
    // no thread can be had (the caller then reads it whole).
    bool start(TIFF* tiff, int firstRow = 0);
    // The next row, red, green, blue; false when libtiff's reading failed.
    bool readRow(std::span<std::uint8_t> row);

private:
    // The frame libtiff hands back to the put routine, so that the wrapper finds its stream.
    struct PutHook {
        TIFFRGBAImage image;
        TiffStripStream* stream;
    };
    static_assert(std::is_standard_layout_v<PutHook>);

    void run();
    std::uint32_t* band(std::uint32_t width, std::uint32_t rows);
    void deliver(std::uint32_t width, std::uint32_t rows);
    static void putContig(TIFFRGBAImage* image, std::uint32_t* raster, std::uint32_t x,
                          std::uint32_t y, std::uint32_t width, std::uint32_t rows,
                          std::int32_t fromSkew, std::int32_t toSkew, unsigned char* samples);
    static void putSeparate(TIFFRGBAImage* image, std::uint32_t* raster, std::uint32_t x,
                            std::uint32_t y, std::uint32_t width, std::uint32_t rows,
                            std::int32_t fromSkew, std::int32_t toSkew, unsigned char* red,
                            unsigned char* green, unsigned char* blue, unsigned char* alpha);

    const int width_;
    const int height_;
    std::atomic<bool>& stop_;
    PutHook hook_{};
    tileContigRoutine contig_ = nullptr;
    tileSeparateRoutine separate_ = nullptr;
    std::vector<std::uint32_t> band_;
    RowBandQueue queue_;
    int rowsTaken_ = 0;
    bool read_ = false; // libtiff's verdict, once the thread has ended
    std::thread thread_;
};

} // namespace kelmora::convert
