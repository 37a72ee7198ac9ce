// SPDX-License-Identifier: MIT
#include "imaging/format_signatures.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace kelmora::imaging {
namespace {

// The length test runs first, so std::equal never reads beyond the bytes given, and a short input
// simply answers false.
bool holdsAt(FirstBytes bytes, std::size_t at, std::initializer_list<std::uint8_t> expected) {
    return bytes.size() >= at + expected.size() &&
           std::equal(expected.begin(), expected.end(),
                      bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

// Characters are compared as unsigned bytes, and no terminating zero is compared, so "BM" checks
// exactly two bytes.
bool holdsAt(FirstBytes bytes, std::size_t at, std::string_view expected) {
    return bytes.size() >= at + expected.size() &&
           std::equal(expected.begin(), expected.end(),
                      bytes.begin() + static_cast<std::ptrdiff_t>(at),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

} // namespace

bool hasJpegSignature(FirstBytes bytes) {
    return holdsAt(bytes, 0, {0xFF, 0xD8});
}

bool hasBmpSignature(FirstBytes bytes) {
    return holdsAt(bytes, 0, "BM");
}

bool hasIconOrCursorSignature(FirstBytes bytes) {
    // Bytes 4 and 5 hold the little-endian image count; a directory listing no images is not
    // accepted.
    const bool listsImages = bytes.size() >= 6 && (bytes[4] != 0 || bytes[5] != 0);
    return (holdsAt(bytes, 0, {0, 0, 1, 0}) || holdsAt(bytes, 0, {0, 0, 2, 0})) && listsImages;
}

bool hasGifSignature(FirstBytes bytes) {
    return holdsAt(bytes, 0, "GIF87a") || holdsAt(bytes, 0, "GIF89a");
}

bool hasPcxSignature(FirstBytes bytes) {
    // Any data whose first byte is 0x0A passes this test.
    return holdsAt(bytes, 0, {0x0A});
}

} // namespace kelmora::imaging
