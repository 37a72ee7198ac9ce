// SPDX-License-Identifier: MIT
// Text and ByteBlock storage: allocation, release and the fixed block layout.
#include "runtime/heap.h"
#include "runtime/program_image.h"
#include "runtime/runtime.h"

#include <cstring>
#include <limits>
#include <string>

namespace kelmora {
namespace {

alignas(4) constexpr std::uint8_t kEmptyBlockStorage[kBlockHeaderSize] = {1, 0, 0, 0, 0, 0, 0, 0};

// Little-endian whatever the host: 0x01020304 is stored as bytes 04 03 02 01.
void storeU32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

std::uint32_t loadU32(const std::uint8_t* at) {
    return std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8 | std::uint32_t{at[2]} << 16 |
           std::uint32_t{at[3]} << 24;
}

} // namespace

const ByteBlock kEmptyBlock = kEmptyBlockStorage;

// A null block counts as empty; otherwise the count is the header word at offset 4.
std::uint32_t BlockSize(ByteBlock block) {
    return block == nullptr ? 0 : loadU32(block + 4);
}

// The payload follows the fixed header; null gives an empty span.
std::span<const std::uint8_t> BlockBytes(ByteBlock block) {
    if (block == nullptr) {
        return {};
    }
    return {block + kBlockHeaderSize, BlockSize(block)};
}

// A zero-size request still asks the heap for one byte; a null result goes to RaiseFatalError.
void* AllocateValue(std::size_t size) {
    void* storage = heap::current().allocate(size == 0 ? 1 : size);
    if (storage == nullptr) {
        RaiseFatalError("分配 " + std::to_string(size) + " 字节内存失败!");
    }
    return storage;
}

// Null and values inside the program image are not heap storage, so they are not handed to the
// heap.
void ReleaseValue(const void* value) {
    if (value == nullptr || program_image::contains(value)) {
        return;
    }
    heap::current().release(const_cast<void*>(value));
}

// Empty text is nullptr; otherwise a zero-terminated copy is made, e.g. "ab" takes 3 bytes.
Text MakeText(std::string_view bytes) {
    if (bytes.empty()) {
        return nullptr;
    }
    auto* storage = static_cast<char*>(AllocateValue(bytes.size() + 1));
    std::memcpy(storage, bytes.data(), bytes.size());
    storage[bytes.size()] = '\0';
    return storage;
}

std::uint8_t* AllocateBlock(std::size_t size) {
    // The header words are 1, then the payload size; the payload is left for the caller to fill.
    auto* storage = static_cast<std::uint8_t*>(AllocateValue(kBlockHeaderSize + size));
    storeU32(storage, 1);
    storeU32(storage + 4, static_cast<std::uint32_t>(size));
    return storage;
}

// Empty input gives nullptr, like MakeText, and so does a size above 2^31 - 1.
ByteBlock MakeByteBlock(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) {
        return nullptr;
    }
    // The count field is 32 bits; callers cap sizes below 2^31 before they get here.
    if (bytes.size() > std::numeric_limits<std::int32_t>::max()) {
        return nullptr;
    }
    std::uint8_t* storage = AllocateBlock(bytes.size());
    std::memcpy(storage + kBlockHeaderSize, bytes.data(), bytes.size());
    return storage;
}

} // namespace kelmora
