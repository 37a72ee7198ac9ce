// SPDX-License-Identifier: MIT
#include "convert/readers/row_band_queue.h"

#include <algorithm>

namespace kelmora::convert {

bool RowBandQueue::push(std::vector<std::uint8_t> band) {
    std::unique_lock lock(mutex_);
    // The reader sleeps while two bands already wait, so it runs at most two bands ahead; abandon
    // wakes it.
    changed_.wait(lock, [this] { return abandoned_ || bands_.size() < kWaitingBands; });
    if (abandoned_) {
        return false;
    }
    // An empty band is not queued, though the encoder is still woken.
    if (!band.empty()) {
        bands_.push_back(std::move(band));
    }
    changed_.notify_all();
    return true;
}

void RowBandQueue::finish() {
    const std::lock_guard lock(mutex_);
    finished_ = true;
    changed_.notify_all();
}

bool RowBandQueue::abandoned() const {
    const std::lock_guard lock(mutex_);
    return abandoned_;
}

std::span<const std::uint8_t> RowBandQueue::next() {
    // Bands hold whole rows, so a new band is taken only once the current one is used up. For
    // example, with 300-byte rows and a 900-byte band, the fourth call finds 0 bytes left and
    // moves on.
    if (current_.size() - taken_ < rowBytes_) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return finished_ || !bands_.empty(); });
        // Here the reader has finished and no band waits, so every row has been taken.
        if (bands_.empty()) {
            return {};
        }
        current_ = std::move(bands_.front()); // the band all taken goes
        bands_.pop_front();
        taken_ = 0;
        // A reader waiting for room goes on.
        changed_.notify_all();
    }
    const std::span<const std::uint8_t> row(current_.data() + taken_, rowBytes_);
    taken_ += rowBytes_;
    return row;
}

bool RowBandQueue::pop(std::span<std::uint8_t> row) {
    // A buffer whose size differs from the row size gets nothing and reads as the end.
    if (row.size() != rowBytes_) {
        return false;
    }
    const std::span<const std::uint8_t> taken = next();
    std::copy(taken.begin(), taken.end(), row.begin());
    // An empty span means no rows are left; copying it changes nothing.
    return !taken.empty();
}

void RowBandQueue::abandon() {
    const std::lock_guard lock(mutex_);
    abandoned_ = true;
    // The waiting bands are freed at once; `current_` belongs to the encoder and is left as it is.
    bands_.clear();
    changed_.notify_all();
}

} // namespace kelmora::convert
