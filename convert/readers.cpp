// SPDX-License-Identifier: MIT
#include "convert/readers.h"

#include "convert/decode_thread.h"

namespace kelmora::convert {

// Only an accepted source from a reader marked OnOwnThread is handed to decodeOnThread; a refusal
// passes through unchanged.
Accepted acceptWith(const Reader& reader, SourceFile& source) {
    Accepted accepted = reader.accept(source);
    if (accepted && reader.decoding == Decoding::OnOwnThread) {
        return decodeOnThread(std::move(*accepted));
    }
    return accepted;
}

Accepted acceptSource(SourceFile& source, std::span<const Reader> readers) {
    const char* unsupportedKind = nullptr;
    // NotThisFormat and UnsupportedKind move on to the next reader; any other verdict ends the
    // search and is returned as it is.
    for (const Reader& reader : readers) {
        Accepted accepted = acceptWith(reader, source);
        switch (accepted.verdict()) {
        case imaging::Verdict::NotThisFormat:
            break;
        case imaging::Verdict::UnsupportedKind:
            // Later readers know more kinds, and say more exactly what they do not read.
            unsupportedKind = accepted.reason();
            break;
        default:
            return accepted;
        }
    }
    // Each UnsupportedKind overwrites the last, so the latest reader's reason is the one reported.
    if (unsupportedKind != nullptr) {
        return imaging::unsupportedKind(unsupportedKind);
    }
    return imaging::notThisFormat("no reader knows this format");
}

} // namespace kelmora::convert
