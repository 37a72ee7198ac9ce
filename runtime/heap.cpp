// SPDX-License-Identifier: MIT
#include "runtime/heap.h"

#include <cstdlib>

namespace kelmora::heap {
namespace {
// Starts as the process heap of std::malloc and std::free, so current() works without any earlier
// replace() call.
Heap g_heap = processHeap();
} // namespace

Heap processHeap() {
    return {&std::malloc, &std::free};
}

Heap current() {
    return g_heap;
}

Heap replace(Heap heap) {
    Heap previous = g_heap;
    g_heap = heap;
    return previous;
}

} // namespace kelmora::heap
