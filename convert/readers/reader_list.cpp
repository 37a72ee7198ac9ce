// SPDX-License-Identifier: MIT
#include "convert/readers/reader_table.h"

namespace kelmora::convert {

std::span<const Reader> commandLineReaders() {
    return kCommandLineReaders;
}

} // namespace kelmora::convert
