// SPDX-License-Identifier: MIT
#include "convert/encoder/chunked_buffer.h"

#include <sys/mman.h>

namespace kelmora::convert {

void* allocateChunk(std::size_t& bytes) {
    constexpr std::size_t kHugePage = 2 * 1024 * 1024;
    // Below 1 MiB, plain malloc is used and bytes is left as asked.
    if (bytes < kHugePage / 2) {
        return std::malloc(bytes);
    }
    // The size is rounded up to whole 2 MiB pages, so 3 MiB becomes 4 MiB. bytes then reports the
    // rounded size, so the caller can use all of it.
    bytes = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* memory = std::aligned_alloc(kHugePage, bytes);
    if (memory != nullptr) {
        ::madvise(memory, bytes, MADV_HUGEPAGE); // a hint only
    }
    return memory;
}

} // namespace kelmora::convert
