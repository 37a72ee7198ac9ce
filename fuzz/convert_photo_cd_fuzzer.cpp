// SPDX-License-Identifier: MIT
// Photo CD is read from an image pack of 768 KiB or more, at fixed places. The input is the start
// of such a file, zeros after it, with the pack's signature where the input is too short to hold
// it: left to itself, the fuzzer would seldom grow an input that far, and the decoding would
// never be reached.
#include "fuzz/convert_fuzzer.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> file(
        std::max<std::size_t>(size, kelmora::convert::kPhotoCdSmallestFile));
    std::copy_n(data, size, file.begin());
    if (size < kelmora::convert::kPhotoCdSignatureAt + 7) {
        std::copy_n(kelmora::convert::kPhotoCdSignature, 7,
                    file.begin() + kelmora::convert::kPhotoCdSignatureAt);
    }
    kelmora::convert::convertAll(&kelmora::convert::acceptPhotoCd, file.data(), file.size());
    return 0;
}
