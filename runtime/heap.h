// SPDX-License-Identifier: MIT
// The process heap behind AllocateValue and ReleaseValue. Tests can put another heap in its
// place to watch releases or make an allocation fail.
#pragma once

#include <cstddef>

namespace kelmora::heap {

struct Heap {
    void* (*allocate)(std::size_t size);
    void (*release)(void* storage);
};

Heap processHeap();
Heap current();
// Replaces the heap; returns the previous one.
Heap replace(Heap heap);

} // namespace kelmora::heap
