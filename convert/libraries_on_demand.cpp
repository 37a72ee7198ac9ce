// SPDX-License-Identifier: MIT
#include "convert/libraries_on_demand.h"

#include "base/available_cores.h"
#include "convert/readers/reader_table.h"

#include <ctime>

namespace kelmora::convert {

void loadWhatConversionsOpen() {
    for (const Reader& reader : kCommandLineReaders) {
        if (reader.library != nullptr) {
            (void)reader.library();
        }
    }
    ::tzset();
    (void)base::availableCoresOnce();
}

void loadWhatConversionOfNeeds(std::span<const std::uint8_t> start) {
    // A reader calls its library only for a file whose first bytes its sniff knows.
    for (const Reader& reader : kCommandLineReaders) {
        if (reader.library != nullptr && reader.sniff(start)) {
            (void)reader.library();
        }
    }
    // lcms2 stamps a profile it opens with the time, and the first stamp reads the time zone.
    [[maybe_unused]] static const bool zoneRead = (::tzset(), true);
    (void)base::availableCoresOnce();
}

} // namespace kelmora::convert
