// SPDX-License-Identifier: MIT
#include "convert/readers.h"

#include "convert/decode_thread.h"

namespace kelmora::convert {

Accepted acceptWith(const Reader& reader, SourceFile& source) {
    Accepted accepted = reader.accept(source);
    if (accepted && reader.decoding == Decoding::OnOwnThread) {
        return decodeOnThread(std::move(*accepted));
    }
    return accepted;
}

Accepted acceptSource(SourceFile& source) {
    for (const Reader& reader : kReaders) {
        Accepted accepted = acceptWith(reader, source);
        if (accepted.verdict() != imaging::Verdict::NotThisFormat) {
            return accepted;
        }
    }
    return imaging::notThisFormat("no reader knows this format");
}

} // namespace kelmora::convert
