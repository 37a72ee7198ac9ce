// SPDX-License-Identifier: MIT
#include "convert/readers/png_fast_rows.h"

#include "convert/readers/file_reader.h"
#include "convert/readers/png_reading.h"
#include "convert/readers/reader_table.h"
#include "convert/readers/row_band_queue.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <isa-l/igzip_lib.h>
#include <system_error>
#include <thread>
#include <vector>
#include <zlib.h>

namespace kelmora::convert {
namespace {

// A larger image data chunk is left to libpng: each chunk is held whole to check its CRC first.
constexpr std::uint32_t kLargestChunk = 8 * 1024 * 1024;
// Rows are inflated and handed over a band of about this many bytes at a time.
constexpr std::size_t kBandBytes = 256 * 1024;

std::uint32_t bigEndian32(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
           std::uint32_t{bytes[2]} << 8 | bytes[3];
}

// Paeth's predictor, with selections the compiler makes without branches (noisy rows would
// mispredict them): p - left is up - upLeft, p - up is left - upLeft.
int paeth(int left, int up, int upLeft) {
    const int toLeft = std::abs(up - upLeft);
    const int toUp = std::abs(left - upLeft);
    const int toUpLeft = std::abs(left + up - 2 * upLeft);
    const int upOrCorner = toUp <= toUpLeft ? up : upLeft;
    return toLeft <= toUp && toLeft <= toUpLeft ? left : upOrCorner;
}

// One row's filter undone into `out`; false for a filter type PNG does not have. The first
// pixel has nothing on its left: it is done on its own, so the loops have no test for it.
bool unfilter(int type, const std::uint8_t* in, const std::uint8_t* previous, std::uint8_t* out,
              std::size_t bytes, std::size_t pixelBytes) {
    const std::size_t first = std::min(pixelBytes, bytes);
    switch (type) {
    case 0:
        std::memcpy(out, in, bytes);
        return true;
    case 1:
        std::memcpy(out, in, first);
        for (std::size_t i = first; i < bytes; ++i) {
            out[i] = static_cast<std::uint8_t>(in[i] + out[i - pixelBytes]);
        }
        return true;
    case 2:
        for (std::size_t i = 0; i < bytes; ++i) {
            out[i] = static_cast<std::uint8_t>(in[i] + previous[i]);
        }
        return true;
    case 3:
        for (std::size_t i = 0; i < first; ++i) {
            out[i] = static_cast<std::uint8_t>(in[i] + (previous[i] >> 1));
        }
        for (std::size_t i = first; i < bytes; ++i) {
            out[i] = static_cast<std::uint8_t>(in[i] + ((out[i - pixelBytes] + previous[i]) >> 1));
        }
        return true;
    case 4:
        for (std::size_t i = 0; i < first; ++i) {
            out[i] = static_cast<std::uint8_t>(in[i] + previous[i]);
        }
        for (std::size_t i = first; i < bytes; ++i) {
            out[i] = static_cast<std::uint8_t>(
                in[i] + paeth(out[i - pixelBytes], previous[i], previous[i - pixelBytes]));
        }
        return true;
    default:
        return false;
    }
}

class PlainPngRows : public RowSource {
public:
    PlainPngRows(const RowSource& accepted, SourceFile file, const PlainPngLayout& layout,
                 LibpngFromStart fallback)
        : file_(file)
        , nextChunk_(layout.firstDataChunk)
        , pixelBytes_(static_cast<std::size_t>(layout.channels))
        , rowBytes_(static_cast<std::size_t>(accepted.width) * pixelBytes_)
        , fallback_(std::move(fallback))
        , inflater_(std::make_unique<inflate_state>())
        , previous_(rowBytes_, 0)
        , stored_(rowBytes_ + 1) {
        width = accepted.width;
        height = accepted.height;
        form = accepted.form;
        palette = accepted.palette;
        oneComponent = accepted.oneComponent;
        isal_inflate_init(inflater_.get());
        inflater_->crc_flag = ISAL_ZLIB;
    }
    ~PlainPngRows() override { stopInflating(); }
    PlainPngRows(const PlainPngRows&) = delete;
    PlainPngRows& operator=(const PlainPngRows&) = delete;

    // Inflating runs on a thread of its own, unfiltering on the caller's: with the encoder
    // after them, the three share the work of a plain PNG about evenly.
    bool readRow(std::span<std::uint8_t> row) override {
        if (libpng_) {
            return libpng_->readRow(row);
        }
        if (!startInflating()) {
            return rowsThroughLibpng(row);
        }
        const std::span<const std::uint8_t> in = stored_.next();
        if (in.empty() ||
            !unfilter(in[0], in.data() + 1, previous_.data(), row.data(), rowBytes_, pixelBytes_)) {
            return rowsThroughLibpng(row);
        }
        if (given_ + 1 == height) {
            stopInflating();
            if (!endedCleanly_) {
                return rowsThroughLibpng(row);
            }
        }
        std::memcpy(previous_.data(), row.data(), rowBytes_);
        ++given_;
        return true;
    }

private:
    bool startInflating() {
        if (!inflating_.joinable() && !triedThread_) {
            triedThread_ = true;
            try {
                inflating_ = std::jthread(&PlainPngRows::inflateAll, this);
            } catch (const std::system_error&) {
            }
        }
        return inflating_.joinable();
    }

    void stopInflating() {
        if (inflating_.joinable()) {
            stored_.abandon();
            inflating_.join();
        }
    }

    // The inflating thread: the stored rows (filter type and samples) in bands, then whether
    // the stream ends with the picture. It stops at the first thing libpng may read otherwise,
    // and the rows it did not give say so.
    void inflateAll() {
        const std::size_t stored = rowBytes_ + 1;
        const auto bandRows =
            static_cast<int>(std::clamp<std::size_t>(kBandBytes / stored, 1, 256));
        bool whole = true;
        for (int y = 0; y < height && whole;) {
            const int rows = std::min(bandRows, height - y);
            std::vector<std::uint8_t> band(static_cast<std::size_t>(rows) * stored);
            whole = inflateInto(band.data(), band.size()) && stored_.push(std::move(band));
            y += rows;
        }
        endedCleanly_ = whole && endsCleanly();
        stored_.finish();
    }

    // Exactly `bytes` of the stream into `out`, chunk after chunk.
    bool inflateInto(std::uint8_t* out, std::size_t bytes) {
        inflate_state& state = *inflater_;
        state.next_out = out;
        state.avail_out = static_cast<std::uint32_t>(bytes);
        while (state.avail_out > 0) {
            if (state.block_state == ISAL_BLOCK_FINISH) {
                return false; // the stream ended before the picture
            }
            if (!step()) {
                return false;
            }
        }
        return true;
    }

    // One call of the inflater; where it can give nothing more from what it holds, the next
    // chunk. False on an invalid stream or a missing chunk.
    bool step() {
        inflate_state& state = *inflater_;
        if (firstChunk_ && !takeChunk()) {
            return false;
        }
        const std::uint32_t room = state.avail_out;
        const std::uint32_t input = state.avail_in;
        const int status = isal_inflate(&state);
        if (status < 0 || status == ISAL_NEED_DICT ||
            (input > 0 && state.avail_in == input && state.avail_out == room)) {
            return false;
        }
        const bool stuck = state.avail_out == room && state.avail_in == 0 &&
                           state.block_state != ISAL_BLOCK_FINISH;
        return !stuck || takeChunk();
    }

    // The stream ends with the picture: nothing more comes out, its checksum is right, no byte
    // of the chunk is left, and no image data chunk follows.
    bool endsCleanly() {
        inflate_state& state = *inflater_;
        std::uint8_t more = 0;
        while (state.block_state != ISAL_BLOCK_FINISH) {
            state.next_out = &more;
            state.avail_out = 1;
            if (!step() || state.avail_out == 0) {
                return false;
            }
        }
        std::uint8_t header[8];
        return state.avail_in == 0 &&
               (!readAt(file_.file, nextChunk_, header) || std::memcmp(header + 4, "IDAT", 4) != 0);
    }

    // The next chunk, which must be image data of at most kLargestChunk bytes whose CRC is
    // right, given to the inflater whole. The first one's zlib header sets the window.
    bool takeChunk() {
        std::uint8_t header[8];
        if (nextChunk_ + 12 > file_.size || !readAt(file_.file, nextChunk_, header) ||
            std::memcmp(header + 4, "IDAT", 4) != 0) {
            return false;
        }
        const std::uint32_t length = bigEndian32(header);
        if (length > kLargestChunk || nextChunk_ + 12 + length > file_.size) {
            return false;
        }
        chunk_.resize(std::size_t{length} + 8); // type, data, CRC
        if (!readAt(file_.file, nextChunk_ + 4, chunk_)) {
            return false;
        }
        if (crc32(0, chunk_.data(), length + 4) != bigEndian32(chunk_.data() + 4 + length)) {
            return false;
        }
        nextChunk_ += std::uint64_t{12} + length;
        std::uint8_t* data = chunk_.data() + 4;
        if (firstChunk_) {
            firstChunk_ = false;
            // zlib's own header, checked as zlib checks it: deflate, a window of 2^(8+n) bytes
            // that bounds every distance, no preset dictionary.
            if (length < 2 || (data[0] & 0x0F) != 8 || (data[0] >> 4) > 7 ||
                (data[0] * 256 + data[1]) % 31 != 0 || (data[1] & 0x20) != 0) {
                return false;
            }
            inflater_->hist_bits = static_cast<std::uint32_t>((data[0] >> 4) + 8);
        }
        inflater_->next_in = data;
        inflater_->avail_in = length;
        return true;
    }

    // libpng from the start: the rows already given are read again and dropped, and the rows
    // from here on are libpng's, with its verdict.
    bool rowsThroughLibpng(std::span<std::uint8_t> row) {
        stopInflating();
        libpng_ = fallback_();
        if (!libpng_) {
            return false;
        }
        for (int y = 0; y < given_; ++y) {
            if (!libpng_->readRow(row)) {
                return false;
            }
        }
        return libpng_->readRow(row);
    }

    SourceFile file_;
    std::uint64_t nextChunk_;
    const std::size_t pixelBytes_;
    const std::size_t rowBytes_;
    LibpngFromStart fallback_;
    std::unique_ptr<inflate_state> inflater_;
    std::vector<std::uint8_t> chunk_;
    std::vector<std::uint8_t> previous_;
    bool firstChunk_ = true;
    // Written by the inflating thread, read once it has been joined.
    bool endedCleanly_ = false;
    int given_ = 0;
    std::unique_ptr<RowSource> libpng_;
    RowBandQueue stored_;
    bool triedThread_ = false;
    std::jthread inflating_; // last: joined before the rest goes
};

// libpng has read up to the first image data chunk's type: its data comes next.
std::uint64_t firstDataChunk(std::FILE* file) {
    const long data = std::ftell(file);
    return data >= 8 ? static_cast<std::uint64_t>(data) - 8 : 0;
}

} // namespace

Accepted acceptFastPng(SourceFile& source) {
    Accepted accepted = acceptPngOf(source, false);
    // ISA-L inflates on a thread of its own: with one thread, libpng's rows are the same.
    if (!accepted || !givesStoredSamples(**accepted) || threadsOf(source.request.threads) < 2) {
        return accepted;
    }
    const std::uint64_t dataChunk = firstDataChunk(source.file);
    if (dataChunk == 0) {
        return accepted;
    }
    const int channels = (*accepted)->form == PixelForm::Gray ? 1 : 3;
    SourceFile file = source;
    return plainPngRows(std::move(*accepted), source, {dataChunk, channels}, [file]() mutable {
        Accepted again = acceptPngOf(file, false);
        return again ? std::move(*again) : std::unique_ptr<RowSource>{};
    });
}

std::unique_ptr<RowSource> plainPngRows(std::unique_ptr<RowSource> accepted, SourceFile file,
                                        const PlainPngLayout& layout, LibpngFromStart fallback) {
    auto rows = std::make_unique<PlainPngRows>(*accepted, file, layout, std::move(fallback));
    rows->metadata = std::move(accepted->metadata);
    rows->ownThreads = 1; // the inflating
    return rows;
}

} // namespace kelmora::convert
