// SPDX-License-Identifier: MIT
#include "convert/command_line_readers.h"

namespace kelmora::convert {

std::span<const Reader> commandLineReaders() {
    return kCommandLineReaders;
}

} // namespace kelmora::convert
