// SPDX-License-Identifier: MIT
#include "convert/readers/source_file.h"

#include "base/available_cores.h"
#include "convert/readers/file_reader.h"

#include <algorithm>

namespace kelmora::convert {

int threadsOf(int threads) {
    // Any count above 0 is kept; 0 and negative counts both fall back to the cores.
    return threads > 0 ? threads : base::availableCoresOnce();
}

SourceFile::SourceFile(std::FILE* file, std::uint64_t size, ReadingRequest request,
                       ReaderMessages* messages)
    : file(file)
    , size(size)
    , request(request)
    , messages(messages) {
    // Sized to kFirstBytes, or to the whole file if it is smaller: a 1000-byte file gets 1000.
    auto first = std::make_shared<std::vector<std::uint8_t>>(
        static_cast<std::size_t>(std::min<std::uint64_t>(size, kFirstBytes)));
    // Shrunk to the count readUpTo returns, so a short read leaves first() shorter.
    first->resize(readUpTo(file, 0, *first));
    first_ = std::move(first);
}

} // namespace kelmora::convert
