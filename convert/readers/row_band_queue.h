// SPDX-License-Identifier: MIT
// Row bands handed from a reader thread to the encoder. At most two bands wait besides the one
// the encoder is taking rows from, so the reader decodes the next band meanwhile, and the picture
// is never held whole. Either side may stop: the reader by finishing, the encoder by abandoning.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <vector>

namespace kelmora::convert {

class RowBandQueue {
public:
    explicit RowBandQueue(std::size_t rowBytes)
        : rowBytes_(rowBytes) {}

    // Reader: hands over whole rows, waiting while two bands wait; false once abandoned.
    bool push(std::vector<std::uint8_t> band);
    // Reader: nothing more will come.
    void finish();
    bool abandoned() const;

    // Encoder: the next row where it lies in its band, valid until the next call; empty once the
    // reader has finished and every row is taken.
    std::span<const std::uint8_t> next();
    // Encoder: the next row copied; false once the reader has finished and every row is taken.
    bool pop(std::span<std::uint8_t> row);
    // Encoder: no more rows are wanted; a waiting reader goes on at once.
    void abandon();

private:
    static constexpr std::size_t kWaitingBands = 2;

    const std::size_t rowBytes_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<std::uint8_t>> bands_;
    // The encoder's alone: the band it takes rows from, and how many of its bytes are taken.
    std::vector<std::uint8_t> current_;
    std::size_t taken_ = 0;
    bool finished_ = false;
    bool abandoned_ = false;
};

} // namespace kelmora::convert
