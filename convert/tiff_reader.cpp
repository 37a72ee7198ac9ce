// TIFF through libtiff: 8-bit RGB strips scanline by scanline, anything else through the
// whole-picture RGBA reading with the alpha dropped. Messages are discarded and single
// allocations are capped. (Reading bands through TIFFRGBAImageGet's row offset crashed
// inside libtiff on a corrupt file the fuzzer found; the whole-picture path does not.)
#include "convert/tiff_reader.h"

#include "convert/readers.h"
#include "imaging/checked_size.h"

#include <tiffio.h>
#include <vector>

namespace kelmora::convert {
namespace {

constexpr tmsize_t kMaxSingleAllocation = tmsize_t{1} << 30;

int discardMessage(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

// libtiff's client procedures over the open source file; closing is the caller's job.
tmsize_t readProc(thandle_t handle, void* buffer, tmsize_t size) {
    return static_cast<tmsize_t>(
        std::fread(buffer, 1, static_cast<std::size_t>(size), static_cast<std::FILE*>(handle)));
}
tmsize_t writeProc(thandle_t, void*, tmsize_t) {
    return 0;
}
toff_t seekProc(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<std::FILE*>(handle);
    return std::fseek(file, static_cast<long>(offset), whence) == 0
               ? static_cast<toff_t>(std::ftell(file))
               : static_cast<toff_t>(-1);
}
int closeProc(thandle_t) {
    return 0;
}
toff_t sizeProc(thandle_t handle) {
    auto* file = static_cast<std::FILE*>(handle);
    const long here = std::ftell(file);
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fseek(file, here, SEEK_SET);
    return static_cast<toff_t>(size);
}
int mapProc(thandle_t, void**, toff_t*) {
    return 0;
}
void unmapProc(thandle_t, void*, toff_t) {}

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

// 8-bit RGB stored pixel by pixel in strips, top row first: the common TIFF, whose scanlines are
// already the rows the encoder takes, so the picture can stream instead of being held whole.
bool readsAsScanlines(TIFF* tiff, std::uint32_t width) {
    std::uint16_t bitsPerSample = 0;
    std::uint16_t samplesPerPixel = 0;
    std::uint16_t planarConfig = 0;
    std::uint16_t orientation = 0;
    std::uint16_t photometric = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samplesPerPixel);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planarConfig);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
    return TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) != 0 &&
           photometric == PHOTOMETRIC_RGB && bitsPerSample == 8 && samplesPerPixel == 3 &&
           planarConfig == PLANARCONFIG_CONTIG && orientation == ORIENTATION_TOPLEFT &&
           !TIFFIsTiled(tiff) && TIFFScanlineSize64(tiff) == std::uint64_t{width} * 3;
}

// Scanline by scanline where readsAsScanlines allows; otherwise the whole picture through
// libtiff's RGBA reading, top row first, then served a row at a time.
class TiffSource : public RowSource {
public:
    TiffSource(std::unique_ptr<TIFF, TiffCloser> tiff, bool scanlines)
        : tiff_(std::move(tiff))
        , scanlines_(scanlines) {}

    bool readRow(std::span<std::uint8_t> row) override {
        if (scanlines_) {
            return TIFFReadScanline(tiff_.get(), row.data(), static_cast<std::uint32_t>(next_++),
                                    0) == 1;
        }
        if (raster_.empty()) {
            raster_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
            if (!TIFFReadRGBAImageOriented(tiff_.get(), static_cast<std::uint32_t>(width),
                                           static_cast<std::uint32_t>(height), raster_.data(),
                                           ORIENTATION_TOPLEFT, 0)) {
                return false;
            }
        }
        const std::uint32_t* in = raster_.data() + static_cast<std::size_t>(next_++) * width;
        for (int x = 0; x < width; ++x) {
            row[3 * x] = static_cast<std::uint8_t>(TIFFGetR(in[x]));
            row[3 * x + 1] = static_cast<std::uint8_t>(TIFFGetG(in[x]));
            row[3 * x + 2] = static_cast<std::uint8_t>(TIFFGetB(in[x]));
        }
        return true;
    }

private:
    std::unique_ptr<TIFF, TiffCloser> tiff_;
    bool scanlines_;
    std::vector<std::uint32_t> raster_;
    int next_ = 0;
};

} // namespace

std::unique_ptr<RowSource> acceptTiff(SourceFile& source, bool& failed) {
    return acceptTiff(source, failed, TiffReading::AsStored);
}

std::unique_ptr<RowSource> acceptTiff(SourceFile& source, bool& failed, TiffReading reading) {
    if (std::fseek(source.file, 0, SEEK_SET) != 0) {
        return nullptr;
    }
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, &discardMessage, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, &discardMessage, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxSingleAllocation);
    std::unique_ptr<TIFF, TiffCloser> tiff(
        TIFFClientOpenExt("source", "rm", source.file, &readProc, &writeProc, &seekProc, &closeProc,
                          &sizeProc, &mapProc, &unmapProc, options));
    TIFFOpenOptionsFree(options);
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (!tiff || !TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height) || width == 0 || height == 0) {
        return nullptr;
    }
    TIFF* handle = tiff.get();
    const bool scanlines = reading == TiffReading::AsStored && readsAsScanlines(handle, width);
    auto tiffSource = std::make_unique<TiffSource>(std::move(tiff), scanlines);
    tiffSource->width = static_cast<int>(width);
    tiffSource->height = static_cast<int>(height);
    tiffSource->form = PixelForm::Colour;
    char message[1024];
    if (!imaging::dimensionsAllowed(width, height) || !TIFFRGBAImageOK(handle, message)) {
        failed = true;
        return nullptr;
    }
    return tiffSource;
}

} // namespace kelmora::convert
