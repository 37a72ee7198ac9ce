// SPDX-License-Identifier: MIT
// What the run reads from a confined worker process, which a hostile picture may have taken
// over: any bytes, decoded record after record as the run decodes them. A record is refused or
// read whole, and what is read is what the worker could have written: its encoding decodes to
// the same record.
#include "cli/worker_records.h"

#include <cstdlib>

using kelmora::cli::Decoded;
using kelmora::cli::WorkerRecord;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kFirst = 3;
    constexpr std::size_t kLast = 1000;
    std::span<const std::uint8_t> rest(data, size);
    for (;;) {
        WorkerRecord record;
        std::size_t used = 0;
        if (kelmora::cli::decodeRecord(rest, kFirst, kLast, record, used) != Decoded::Record) {
            return 0;
        }
        if (used == 0 || used > rest.size() || record.index < kFirst || record.index >= kLast) {
            std::abort();
        }
        const std::string again = kelmora::cli::encodeRecord(record);
        WorkerRecord reread;
        std::size_t length = 0;
        if (kelmora::cli::decodeRecord(
                {reinterpret_cast<const std::uint8_t*>(again.data()), again.size()}, kFirst, kLast,
                reread, length) != Decoded::Record ||
            length != again.size() || reread.index != record.index ||
            reread.done.outcome.message != record.done.outcome.message ||
            reread.done.took != record.done.took) {
            std::abort();
        }
        rest = rest.subspan(used);
    }
}
