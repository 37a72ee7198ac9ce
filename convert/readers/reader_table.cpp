// SPDX-License-Identifier: MIT
#include "convert/readers/reader_table.h"

#include "convert/readers/decode_thread.h"

#include <cstdint>

namespace kelmora::convert {
namespace {

// Below this many pixels the rows are decoded on the encoder's thread: a second thread's start
// and hand-overs cost more CPU time than its overlap saves wall time (a 640 x 480 JPEG took a
// third more CPU time on two threads), and a batch, which keeps every core busy, pays in CPU time.
constexpr std::int64_t kSmallestPictureForDecodeThread = 1'000'000;

bool worthADecodeThread(const RowSource& rows) {
    return std::int64_t{rows.width} * rows.height >= kSmallestPictureForDecodeThread;
}

} // namespace

Accepted acceptWith(const Reader& reader, SourceFile& source) {
    Accepted accepted = reader.accept(source);
    // The decode thread is one more beside the encoder's and any the source has of its own.
    if (accepted && reader.decoding == Decoding::OnOwnThread &&
        threadsOf(source.request.threads) >= 2 + (*accepted)->ownThreads &&
        worthADecodeThread(**accepted)) {
        return decodeOnThread(std::move(*accepted));
    }
    return accepted;
}

Accepted acceptSource(SourceFile& source, std::span<const Reader> readers) {
    const char* unsupportedKind = nullptr;
    const char* signatureOnly = nullptr;
    for (const Reader& reader : readers) {
        if (reader.sniff != nullptr && !reader.sniff(source.first())) {
            continue;
        }
        Accepted accepted = acceptWith(reader, source);
        switch (accepted.verdict()) {
        case imaging::Verdict::NotThisFormat:
            break;
        case imaging::Verdict::UnsupportedKind:
            // Later readers know more kinds, and say more exactly what they do not read.
            unsupportedKind = accepted.reason();
            break;
        case imaging::Verdict::SignatureOnly:
            signatureOnly = accepted.reason();
            break;
        default:
            return accepted;
        }
    }
    if (unsupportedKind != nullptr) {
        return imaging::unsupportedKind(unsupportedKind);
    }
    if (signatureOnly != nullptr) {
        return imaging::signatureOnly(signatureOnly);
    }
    return imaging::notThisFormat("no reader knows this format");
}

} // namespace kelmora::convert
