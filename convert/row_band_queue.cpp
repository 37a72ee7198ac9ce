// SPDX-License-Identifier: MIT
#include "convert/row_band_queue.h"

#include <algorithm>

namespace kelmora::convert {

bool RowBandQueue::push(std::vector<std::uint8_t> band) {
    std::unique_lock lock(mutex_);
    // Blocks the producer while kWaitingBands bands wait unread, so memory stays bounded; abandon
    // wakes it and makes it return false.
    changed_.wait(lock, [this] { return abandoned_ || bands_.size() < kWaitingBands; });
    if (abandoned_) {
        return false;
    }
    // An empty band is dropped: pop copies each row out of the front band, which would have none
    // to give.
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

bool RowBandQueue::pop(std::span<std::uint8_t> row) {
    std::unique_lock lock(mutex_);
    // Waits for a band or for finish; false only once finished and drained, or when the row's size
    // differs from rowBytes_.
    changed_.wait(lock, [this] { return finished_ || !bands_.empty(); });
    if (bands_.empty() || row.size() != rowBytes_) {
        return false;
    }
    const std::vector<std::uint8_t>& band = bands_.front();
    std::copy_n(band.begin() + static_cast<std::ptrdiff_t>(taken_), rowBytes_, row.begin());
    taken_ += rowBytes_;
    // Freeing the spent band makes room, so a producer blocked in push is woken.
    if (taken_ >= band.size()) {
        bands_.pop_front();
        taken_ = 0;
        changed_.notify_all();
    }
    return true;
}

void RowBandQueue::abandon() {
    const std::lock_guard lock(mutex_);
    abandoned_ = true;
    // Dropping the waiting bands frees their memory and lets a push blocked on the limit return.
    bands_.clear();
    changed_.notify_all();
}

} // namespace kelmora::convert
