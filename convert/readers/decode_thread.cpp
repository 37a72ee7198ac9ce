// SPDX-License-Identifier: MIT
#include "convert/readers/decode_thread.h"

#include "convert/readers/row_band_queue.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace kelmora::convert {
namespace {

// Bands of about this many bytes: few enough hand-overs to cost nothing, small enough that the
// bands waiting in the queue are a small part of the memory the encoder needs.
constexpr std::size_t kBandBytes = 256 * 1024;

class DecodeThread : public RowSource {
public:
    explicit DecodeThread(std::unique_ptr<RowSource> source)
        : source_(std::move(source))
        , rowBytes_(static_cast<std::size_t>(source_->width) * bytesPerPixel(source_->form))
        , queue_(rowBytes_) {
        width = source_->width;
        height = source_->height;
        form = source_->form;
        palette = source_->palette;
        metadata = std::move(source_->metadata);
        ownThreads = 1 + source_->ownThreads;
    }
    ~DecodeThread() override {
        queue_.abandon(); // a reader waiting to hand over a band goes on, and ends
    }
    DecodeThread(const DecodeThread&) = delete;
    DecodeThread& operator=(const DecodeThread&) = delete;

    bool readRow(std::span<std::uint8_t> row) override {
        return start() ? queue_.pop(row) : source_->readRow(row);
    }

    std::span<const std::uint8_t> nextRow(std::span<std::uint8_t> scratch) override {
        return start() ? queue_.next() : source_->nextRow(scratch);
    }

private:
    // Starts the thread at the first row asked for; false when there is none.
    bool start() {
        if (!started_) {
            started_ = true;
            try {
                thread_ = std::jthread(&DecodeThread::run, this);
            } catch (const std::system_error&) {
            }
        }
        return thread_.joinable();
    }

    // Reads every row in bands, and stops after the first row the source cannot give: the bands
    // before it still reach the encoder, so it fails at that same row.
    void run() {
        const int bandRows = static_cast<int>(
            std::clamp<std::size_t>(kBandBytes / std::max<std::size_t>(rowBytes_, 1), 1, 1024));
        for (int y = 0; y < height;) {
            const int rows = std::min(bandRows, height - y);
            std::vector<std::uint8_t> band(static_cast<std::size_t>(rows) * rowBytes_);
            int read = 0;
            while (read < rows &&
                   source_->readRow(
                       {band.data() + static_cast<std::size_t>(read) * rowBytes_, rowBytes_})) {
                ++read;
            }
            band.resize(static_cast<std::size_t>(read) * rowBytes_);
            if (!queue_.push(std::move(band)) || read < rows) {
                break;
            }
            y += rows;
        }
        queue_.finish();
    }

    std::unique_ptr<RowSource> source_;
    const std::size_t rowBytes_;
    RowBandQueue queue_;
    bool started_ = false;
    std::jthread thread_; // last: joined before the queue and the source go
};

} // namespace

std::unique_ptr<RowSource> decodeOnThread(std::unique_ptr<RowSource> source) {
    return std::make_unique<DecodeThread>(std::move(source));
}

} // namespace kelmora::convert
