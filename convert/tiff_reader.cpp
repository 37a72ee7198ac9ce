// TIFF through libtiff's RGBA reading, a band of rows at a time; the alpha is dropped. Messages
// are discarded and single allocations are capped.
#include "convert/readers.h"
#include "imaging/checked_size.h"

#include <tiffio.h>
#include <vector>

namespace kelmora::convert {
namespace {

constexpr tmsize_t kMaxSingleAllocation = tmsize_t{1} << 30;
constexpr std::uint32_t kBandRows = 64;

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

class TiffSource : public RowSource {
public:
    explicit TiffSource(std::unique_ptr<TIFF, TiffCloser> tiff)
        : tiff_(std::move(tiff)) {}
    ~TiffSource() override {
        if (begun_) {
            TIFFRGBAImageEnd(&image_);
        }
    }
    TiffSource(const TiffSource&) = delete;
    TiffSource& operator=(const TiffSource&) = delete;

    bool begin() {
        char message[1024];
        if (!TIFFRGBAImageOK(tiff_.get(), message) ||
            !TIFFRGBAImageBegin(&image_, tiff_.get(), 0, message)) {
            return false;
        }
        begun_ = true;
        image_.req_orientation = ORIENTATION_TOPLEFT;
        band_.resize(static_cast<std::size_t>(width) * kBandRows);
        return true;
    }

    bool readRow(std::span<std::uint8_t> row) override {
        if (bandRow_ == bandRows_) {
            bandStart_ += bandRows_;
            bandRows_ =
                std::min<std::uint32_t>(kBandRows, static_cast<std::uint32_t>(height) - bandStart_);
            bandRow_ = 0;
            image_.row_offset = static_cast<int>(bandStart_);
            image_.col_offset = 0;
            if (!TIFFRGBAImageGet(&image_, band_.data(), static_cast<std::uint32_t>(width),
                                  bandRows_)) {
                return false;
            }
        }
        const std::uint32_t* in = band_.data() + static_cast<std::size_t>(bandRow_++) * width;
        for (int x = 0; x < width; ++x) {
            row[3 * x] = static_cast<std::uint8_t>(TIFFGetR(in[x]));
            row[3 * x + 1] = static_cast<std::uint8_t>(TIFFGetG(in[x]));
            row[3 * x + 2] = static_cast<std::uint8_t>(TIFFGetB(in[x]));
        }
        return true;
    }

private:
    std::unique_ptr<TIFF, TiffCloser> tiff_;
    TIFFRGBAImage image_{};
    bool begun_ = false;
    std::vector<std::uint32_t> band_;
    std::uint32_t bandStart_ = 0;
    std::uint32_t bandRows_ = 0;
    std::uint32_t bandRow_ = 0;
};

} // namespace

std::unique_ptr<RowSource> acceptTiff(SourceFile& source, bool& failed) {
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
    auto tiffSource = std::make_unique<TiffSource>(std::move(tiff));
    tiffSource->width = static_cast<int>(width);
    tiffSource->height = static_cast<int>(height);
    tiffSource->form = PixelForm::Colour;
    if (!imaging::dimensionsAllowed(width, height) || !tiffSource->begin()) {
        failed = true;
        return nullptr;
    }
    return tiffSource;
}

} // namespace kelmora::convert
