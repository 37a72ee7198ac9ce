// SPDX-License-Identifier: MIT
// Values appended in chunks that are never moved: a buffer that grows to any size without copying
// what it holds, and whose memory is only touched as it is written.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <vector>

namespace kelmora::convert {

// Memory for `bytes`, not initialised, freed with std::free. From half a huge page up it is
// whole huge pages, aligned and asked for as such: written once in order and read once, it then
// takes a page fault for each 2 MiB rather than for each 4 KiB. Null when there is none.
void* allocateChunk(std::size_t& bytes);

template <typename T> class ChunkedBuffer {
    static_assert(std::is_trivial_v<T>);

public:
    // The first chunk holds `firstChunk` values; each later one twice its predecessor, up to
    // `largestChunk`.
    ChunkedBuffer(std::size_t firstChunk, std::size_t largestChunk)
        : nextSize_(firstChunk)
        , largestChunk_(std::max(firstChunk, largestChunk)) {}

    // The size of the first chunk, before any is made: for a buffer whose likely size is known.
    void expect(std::size_t values) {
        if (chunks_.empty()) {
            nextSize_ = std::clamp(values, std::size_t{1}, largestChunk_);
        }
    }

    // The free room at the end, at least `atLeast` values: a new chunk where the last one has
    // less. The room's start is where the next values go. Empty when there is no memory for it:
    // the callers run between libjpeg's C frames or on threads of their own, where no exception
    // may pass.
    std::span<T> room(std::size_t atLeast) {
        if (chunks_.empty() || chunks_.back().size - chunks_.back().used < atLeast) {
            std::size_t bytes = std::max(nextSize_, atLeast) * sizeof(T);
            Chunk chunk;
            chunk.values.reset(static_cast<T*>(allocateChunk(bytes)));
            if (!chunk.values) {
                return {};
            }
            chunk.size = bytes / sizeof(T);
            try {
                chunks_.push_back(std::move(chunk));
            } catch (const std::bad_alloc&) {
                return {};
            }
            nextSize_ = std::min(nextSize_ * 2, largestChunk_);
        }
        Chunk& last = chunks_.back();
        return {last.values.get() + last.used, last.size - last.used};
    }

    // The first `count` values of the room last given are now held.
    void take(std::size_t count) { chunks_.back().used += count; }

    // What is held, in order, a chunk at a time.
    std::vector<std::span<T>> parts() {
        std::vector<std::span<T>> held;
        held.reserve(chunks_.size());
        for (Chunk& chunk : chunks_) {
            if (chunk.used > 0) {
                held.emplace_back(chunk.values.get(), chunk.used);
            }
        }
        return held;
    }

private:
    struct Free {
        void operator()(T* values) const { std::free(values); }
    };
    struct Chunk {
        std::unique_ptr<T, Free> values;
        std::size_t size = 0;
        std::size_t used = 0;
    };

    std::vector<Chunk> chunks_;
    std::size_t nextSize_;
    std::size_t largestChunk_;
};

} // namespace kelmora::convert
