// SPDX-License-Identifier: MIT
#include "convert/readers/held_rows.h"

#include <algorithm>

namespace kelmora::convert {

bool HeldRows::readRow(std::span<std::uint8_t> row) {
    const std::span<const std::uint8_t> stored = nextStored();
    if (form != PixelForm::ColourAlpha) {
        std::ranges::copy(stored, row.begin());
        return true;
    }
    // Each four stored bytes R,G,B,A become A,R,G,B: stored 10,20,30,255 gives 255,10,20,30.
    for (std::size_t x = 0; x < stored.size(); x += 4) {
        row[x] = stored[x + 3];
        row[x + 1] = stored[x];
        row[x + 2] = stored[x + 1];
        row[x + 3] = stored[x + 2];
    }
    return true;
}

// Without alpha the caller gets a view of the storage itself, with no copy. ARGB has to be built
// in scratch, which must hold a whole row.
std::span<const std::uint8_t> HeldRows::nextRow(std::span<std::uint8_t> scratch) {
    if (form != PixelForm::ColourAlpha) {
        return nextStored();
    }
    readRow(scratch);
    return scratch;
}

// Row n starts n strides past top_. Only width times bytes-per-pixel bytes are given, so any
// padding at the end of a stride is skipped.
std::span<const std::uint8_t> HeldRows::nextStored() {
    const std::uint8_t* at = top_ + static_cast<std::size_t>(next_++) * stride_;
    return {at, static_cast<std::size_t>(width) * bytesPerPixel(form)};
}

} // namespace kelmora::convert
