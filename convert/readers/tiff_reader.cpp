// SPDX-License-Identifier: MIT
// TIFF through libtiff's RGBA reading, the alpha dropped. A picture stored in strips, top row
// first, streams strip by strip into the encoder (TiffStripStream); anything else is read whole
// first (TIFFReadRGBAImageOriented). Both ways take every pixel from the same libtiff routines,
// so they agree on every file, damaged ones included: libtiff goes on past a strip it cannot
// read and keeps what its strip buffer held. Messages are discarded and single allocations are
// capped. (Reading bands through TIFFRGBAImageGet's row offset crashed inside libtiff on a
// corrupt file the fuzzer found; both ways read the picture in one call.)
#include "convert/readers/tiff_reader.h"

#include "convert/readers/exif_orientation.h"
#include "convert/readers/file_reader.h"
#include "convert/readers/reader_messages.h"
#include "convert/readers/reader_table.h"
#include "convert/readers/tiff_bounds.h"
#include "convert/readers/tiff_strip_stream.h"
#include "imaging/checked_size.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <tiffio.h>
#include <unistd.h>
#include <vector>

namespace kelmora::convert {
namespace {

constexpr tmsize_t kMaxSingleAllocation = tmsize_t{1} << 30;
// The largest decoded strip for which a picture is read in two parts.
constexpr tmsize_t kLargestSplitStrip = 4 * 1024 * 1024;

// The open source file as libtiff's client procedures see it: through the stream, or, for a
// handle of its own beside another one, through the descriptor at a position of its own. Once
// the rows are no longer wanted, reads give nothing, so that libtiff runs through the strips
// left at once.
struct TiffClient {
    std::FILE* file = nullptr;
    int fd = -1; // with a descriptor: pread at `position`, the stream left alone
    std::uint64_t position = 0;
    std::uint64_t size = 0;
    std::atomic<bool> stopped{false};
    // libtiff's errors while the rows are read, shared by the handles that read one picture.
    std::shared_ptr<std::atomic<int>> errors = std::make_shared<std::atomic<int>>(0);
    std::atomic<bool> countingErrors{false};
    // Hears each of those errors: libtiff goes on past a strip it cannot read, so the picture
    // is damaged, not failed.
    ReaderMessages* messages = nullptr;
};

TiffClient& clientOf(thandle_t handle) {
    return *static_cast<TiffClient*>(handle);
}

int discardMessage(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

int countError(TIFF*, void* client, const char* module, const char* format, va_list arguments) {
    TiffClient& reading = *static_cast<TiffClient*>(client);
    // Once stopped, the file gives no bytes on purpose: libtiff's complaints are not damage.
    if (reading.countingErrors && !reading.stopped) {
        ++*reading.errors;
        if (reading.messages != nullptr) {
            char text[256] = {};
            std::vsnprintf(text, sizeof text, format, arguments);
            // The module is the file's name, which the handle calls "source", or a codec's.
            const bool named = module != nullptr && std::strcmp(module, "source") != 0;
            reading.messages->warn(std::string("TIFF: ") +
                                   (named ? module + std::string(": ") : "") + text);
        }
    }
    return 1;
}

tmsize_t readProc(thandle_t handle, void* buffer, tmsize_t size) {
    TiffClient& client = clientOf(handle);
    if (client.stopped) {
        return 0;
    }
    if (client.fd < 0) {
        return static_cast<tmsize_t>(
            std::fread(buffer, 1, static_cast<std::size_t>(size), client.file));
    }
    std::size_t done = 0;
    while (done < static_cast<std::size_t>(size)) {
        const ssize_t read = ::pread(client.fd, static_cast<char*>(buffer) + done,
                                     static_cast<std::size_t>(size) - done,
                                     static_cast<off_t>(client.position + done));
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read <= 0) {
            break;
        }
        done += static_cast<std::size_t>(read);
    }
    client.position += done;
    return static_cast<tmsize_t>(done);
}
tmsize_t writeProc(thandle_t, void*, tmsize_t) {
    return 0;
}
toff_t seekProc(thandle_t handle, toff_t offset, int whence) {
    TiffClient& client = clientOf(handle);
    if (client.fd < 0) {
        std::FILE* file = client.file;
        return std::fseek(file, static_cast<long>(offset), whence) == 0
                   ? static_cast<toff_t>(std::ftell(file))
                   : static_cast<toff_t>(-1);
    }
    const std::uint64_t base = whence == SEEK_CUR   ? client.position
                               : whence == SEEK_END ? client.size
                                                    : 0;
    client.position = base + offset;
    return client.position;
}
int closeProc(thandle_t) {
    return 0;
}
toff_t sizeProc(thandle_t handle) {
    TiffClient& client = clientOf(handle);
    if (client.fd >= 0) {
        return client.size;
    }
    std::FILE* file = client.file;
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

using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

// Messages are discarded (errors counted once the rows are read) and single allocations capped.
TiffHandle openTiff(TiffClient& client) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, &countError, &client);
    TIFFOpenOptionsSetWarningHandlerExtR(options, &discardMessage, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxSingleAllocation);
    TiffHandle tiff(TIFFClientOpenExt("source", "rm", &client, &readProc, &writeProc, &seekProc,
                                      &closeProc, &sizeProc, &mapProc, &unmapProc, options));
    TIFFOpenOptionsFree(options);
    return tiff;
}

class TiffSource : public RowSource {
public:
    TiffSource(std::unique_ptr<TiffClient> client, TiffHandle tiff, int fd)
        : client_(std::move(client))
        , tiff_(std::move(tiff))
        , fd_(fd) {}
    ~TiffSource() override {
        stream_.reset(); // its thread reads through the client and the handle
    }
    TiffSource(const TiffSource&) = delete;
    TiffSource& operator=(const TiffSource&) = delete;

    // Streams rows from `firstRow` on where the layout allows; false leaves the whole-picture
    // reading.
    bool stream(int firstRow = 0) {
        // Read before the stream's thread takes the handle.
        std::uint32_t stripRows = 0;
        TIFFGetFieldDefaulted(tiff_.get(), TIFFTAG_ROWSPERSTRIP, &stripRows);
        const tmsize_t stripBytes = TIFFStripSize(tiff_.get());
        splittable_ = stripRows > 0 && stripRows <= static_cast<std::uint32_t>(height) / 4 &&
                      stripBytes > 0 && stripBytes <= kLargestSplitStrip;
        client_->countingErrors = true;
        stream_ = std::make_unique<TiffStripStream>(width, height - firstRow, client_->stopped);
        if (!stream_->start(tiff_.get(), firstRow)) {
            stream_.reset();
        }
        ownThreads = stream_ != nullptr ? 1 : 0;
        return stream_ != nullptr;
    }

    // A handle of its own on the same file, streaming from `row`, its errors counted with this
    // one's. Only a streamed picture in a file with a descriptor is read so, and only in strips
    // small enough that the one both handles decode, the strip across the cut, costs little: a
    // picture in one strip would be decoded twice, and held twice.
    std::unique_ptr<RowSource> rowsFrom(int row) const override {
        if (!stream_ || fd_ < 0 || !splittable_) {
            return nullptr;
        }
        std::unique_ptr<TiffSource> lower = reopened();
        if (!lower) {
            return nullptr;
        }
        lower->client_->errors = client_->errors;
        if (!lower->stream(row)) {
            return nullptr;
        }
        splitRead_ = true;
        return lower;
    }

    // libtiff reports the strips it cannot read as errors; with none, every part's rows are the
    // picture's own.
    std::unique_ptr<RowSource> inOrderAfterParts() override {
        if (!splitRead_ || *client_->errors == 0) {
            return nullptr;
        }
        std::unique_ptr<TiffSource> again = reopened();
        if (again && !again->stream()) {
            return nullptr;
        }
        return again;
    }

    bool readRow(std::span<std::uint8_t> row) override {
        if (stream_) {
            return stream_->readRow(row);
        }
        if (raster_.empty()) {
            raster_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
            client_->countingErrors = true;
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
    // A new handle on the file through its descriptor, of the same picture.
    std::unique_ptr<TiffSource> reopened() const {
        auto client = std::make_unique<TiffClient>();
        client->fd = fd_;
        client->size = client_->size;
        client->messages = client_->messages;
        TiffHandle tiff = openTiff(*client);
        if (!tiff) {
            return nullptr;
        }
        auto source = std::make_unique<TiffSource>(std::move(client), std::move(tiff), fd_);
        source->width = width;
        source->height = height;
        source->form = form;
        return source;
    }

    std::unique_ptr<TiffClient> client_;
    TiffHandle tiff_;
    int fd_;
    bool splittable_ = false;
    mutable bool splitRead_ = false;
    std::unique_ptr<TiffStripStream> stream_;
    std::vector<std::uint32_t> raster_;
    int next_ = 0;
};

// The rows come out flipped as the Orientation tag says (libtiff's RGBA reading, which the strip
// stream matches), but never transposed: 5 to 8 are read as 1 to 4. What is left for a viewer to
// do is a transpose, which the JPEG's EXIF orientation says: 5 (transpose) for 5 and 7, 7
// (transverse) for 6 and 8.
int orientationLeftByTheRows(int orientation) {
    switch (orientation) {
    case ORIENTATION_LEFTTOP:
    case ORIENTATION_RIGHTBOT:
        return ORIENTATION_LEFTTOP;
    case ORIENTATION_RIGHTTOP:
    case ORIENTATION_LEFTBOT:
        return ORIENTATION_RIGHTBOT;
    default:
        return ORIENTATION_TOPLEFT;
    }
}

} // namespace

Accepted acceptTiff(SourceFile& source) {
    return acceptTiff(source, TiffReading::AsStored);
}

#ifndef KELMORA_TIFF_LIBRARY
// Linked rather than loaded on demand (tiff_on_demand.cpp): there from the start.
bool loadTiffLibrary() {
    return true;
}
#endif

bool hasTiffSignature(imaging::FirstBytes bytes) {
    constexpr std::uint8_t kHeaders[4][4] = {
        {'I', 'I', 42, 0}, {'M', 'M', 0, 42}, {'I', 'I', 43, 0}, {'M', 'M', 0, 43}};
    return bytes.size() >= 4 && std::ranges::any_of(kHeaders, [&](const auto& header) {
               return std::equal(std::begin(header), std::end(header), bytes.begin());
           });
}

Accepted acceptTiff(SourceFile& source, TiffReading reading) {
    if (!hasTiffSignature(source.first())) {
        return imaging::notThisFormat("no TIFF header");
    }
    if (std::fseek(source.file, 0, SEEK_SET) != 0) {
        return imaging::notThisFormat("unseekable");
    }
    auto client = std::make_unique<TiffClient>();
    client->file = source.file;
    client->size = source.size;
    client->messages = source.messages;
    TiffHandle tiff = openTiff(*client);
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (!tiff || !TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height) || width == 0 || height == 0) {
        return imaging::signatureOnly("TIFF without a readable directory with a picture size");
    }
    if (!imaging::dimensionsAllowed(width, height)) {
        return imaging::overCaps("TIFF" KELMORA_OVER_THE_CAPS);
    }
    if (!tiffDataCouldHold(tiff.get(), source.size)) {
        return imaging::failed("TIFF too short for the picture it claims");
    }
    char message[1024];
    if (!TIFFRGBAImageOK(tiff.get(), message)) {
        return imaging::failed("TIFF of a kind libtiff cannot give as RGBA");
    }
    Metadata metadata;
    if (source.request.metadata) {
        std::uint32_t profileSize = 0;
        const std::uint8_t* profile = nullptr;
        if (TIFFGetField(tiff.get(), TIFFTAG_ICCPROFILE, &profileSize, &profile) != 0 &&
            profile != nullptr) {
            metadata.iccProfile.assign(profile, profile + profileSize);
        }
        std::uint16_t orientation = ORIENTATION_TOPLEFT;
        if (TIFFGetField(tiff.get(), TIFFTAG_ORIENTATION, &orientation) != 0) {
            const int left = orientationLeftByTheRows(orientation);
            if (left != ORIENTATION_TOPLEFT) {
                metadata.exif = exifWithOnlyOrientation(left);
            }
        }
    }
    auto tiffSource =
        std::make_unique<TiffSource>(std::move(client), std::move(tiff), ::fileno(source.file));
    tiffSource->metadata = std::move(metadata);
    tiffSource->width = static_cast<int>(width);
    tiffSource->height = static_cast<int>(height);
    tiffSource->form = PixelForm::Colour;
    if (reading == TiffReading::AsStored) {
        tiffSource->stream();
    }
    return std::unique_ptr<RowSource>(std::move(tiffSource));
}

} // namespace kelmora::convert
