// SPDX-License-Identifier: MIT
#include "convert/chunked_buffer.h"

#include <sys/mman.h>

namespace kelmora::convert {

void askForHugePages(void* memory, std::size_t bytes) {
    constexpr std::uintptr_t kHugePage = 2 * 1024 * 1024;
    const auto begin = reinterpret_cast<std::uintptr_t>(memory);
    // Only the whole 2 MiB pages inside the range are advised: start rounded up, end down. From
    // 0x1F0000 with 4 MiB that is one page, 0x200000 to 0x400000.
    const std::uintptr_t from = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t to = (begin + bytes) & ~(kHugePage - 1);
    if (to > from) {
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE); // a hint only
    }
}

} // namespace kelmora::convert
