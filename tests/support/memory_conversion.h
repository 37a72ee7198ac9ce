// SPDX-License-Identifier: MIT
// A source's bytes converted in memory through one way of accepting them, so that tests can hold
// two ways of reading the same bytes to the same result and the same JPEG.
#pragma once

#include "convert/jpeg_writer.h"
#include "convert/row_source.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

namespace kelmora::testing {

enum class Result { Refused, Failed, Converted };

inline void PrintTo(Result result, std::ostream* out) {
    *out << (result == Result::Refused  ? "refused"
             : result == Result::Failed ? "failed"
                                        : "converted");
}

struct Conversion {
    Result result = Result::Refused;
    std::vector<std::uint8_t> jpeg;
};

inline Conversion
convertInMemory(const std::vector<std::uint8_t>& bytes,
                const std::function<convert::Accepted(convert::SourceFile&)>& accept,
                const convert::EncoderSettings& settings = {}) {
    Conversion conversion;
    std::FILE* file = fmemopen(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), "rb");
    if (file == nullptr) {
        return conversion;
    }
    convert::SourceFile source{file, bytes.size(), {}};
    convert::Accepted accepted = accept(source);
    if (accepted) {
        std::unique_ptr<convert::RowSource> rows = std::move(*accepted);
        char* buffer = nullptr;
        std::size_t size = 0;
        std::FILE* out = open_memstream(&buffer, &size);
        const convert::EncodeResult encoded = convert::encodeJpeg(*rows, out, settings);
        rows.reset(); // before the source file closes: a reader thread may still hold it
        std::fclose(out);
        conversion.result =
            encoded == convert::EncodeResult::Written ? Result::Converted : Result::Failed;
        conversion.jpeg.assign(buffer, buffer + size);
        std::free(buffer);
    } else if (accepted.verdict() == imaging::Verdict::Failed) {
        conversion.result = Result::Failed;
    }
    std::fclose(file);
    return conversion;
}

} // namespace kelmora::testing
