// SPDX-License-Identifier: MIT
#include "convert/libraries_on_demand.h"

#include "convert/encoder/available_cores.h"
#include "convert/readers/reader_table.h"
#include "convert/readers/tiff_reader.h"

#include <algorithm>
#include <ctime>
#include <string_view>

namespace kelmora::convert {

void loadWhatConversionsOpen() {
    (void)loadTiffLibrary();
    (void)loadHeifLibrary();
    ::tzset();
    (void)availableCoresOnce();
}

void loadWhatConversionOfNeeds(std::span<const std::uint8_t> start) {
    const auto startsWith = [&](std::size_t at, std::string_view bytes) {
        return start.size() >= at + bytes.size() &&
               std::equal(bytes.begin(), bytes.end(), start.begin() + at,
                          [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
    };
    if (startsAsTiff(start)) {
        (void)loadTiffLibrary();
    }
    if (startsWith(4, "ftyp")) {
        (void)loadHeifLibrary();
    }
    // lcms2 stamps a profile it opens with the time, and the first stamp reads the time zone.
    [[maybe_unused]] static const bool zoneRead = (::tzset(), true);
    (void)availableCoresOnce();
}

} // namespace kelmora::convert
