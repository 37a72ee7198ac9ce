// SPDX-License-Identifier: MIT
// A source's bytes converted in memory through one way of accepting them, so that tests can hold
// two ways of reading the same bytes to the same result and the same JPEG.
#pragma once

#include "convert/encoder/jpeg_writer.h"
#include "convert/readers/source_file.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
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

// The bytes of an open file converted through `accept`.
inline Conversion
convertOpenFile(std::FILE* file, std::size_t size,
                const std::function<convert::Accepted(convert::SourceFile&)>& accept,
                const convert::EncoderSettings& settings) {
    Conversion conversion;
    convert::SourceFile source{file, size, {}};
    convert::Accepted accepted = accept(source);
    if (accepted) {
        std::unique_ptr<convert::RowSource> rows = std::move(*accepted);
        char* buffer = nullptr;
        std::size_t bytes = 0;
        std::FILE* out = open_memstream(&buffer, &bytes);
        const convert::EncodeResult encoded = convert::encodeJpeg(*rows, out, settings);
        rows.reset(); // before the source file closes: a reader thread may still hold it
        std::fclose(out);
        conversion.result =
            encoded == convert::EncodeResult::Written ? Result::Converted : Result::Failed;
        conversion.jpeg.assign(buffer, buffer + bytes);
        std::free(buffer);
    } else if (accepted.verdict() == imaging::Verdict::Failed) {
        conversion.result = Result::Failed;
    }
    return conversion;
}

// In memory, the file has no descriptor: every reader reads it in order.
inline Conversion
convertInMemory(const std::vector<std::uint8_t>& bytes,
                const std::function<convert::Accepted(convert::SourceFile&)>& accept,
                const convert::EncoderSettings& settings = {}) {
    std::FILE* file = fmemopen(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), "rb");
    if (file == nullptr) {
        return {};
    }
    Conversion conversion = convertOpenFile(file, bytes.size(), accept, settings);
    std::fclose(file);
    return conversion;
}

// From a file on disk, whose descriptor lets a reader read the picture at two places at once.
inline Conversion
convertFromDisk(const std::string& path,
                const std::function<convert::Accepted(convert::SourceFile&)>& accept,
                const convert::EncoderSettings& settings = {}) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return {};
    }
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    Conversion conversion =
        size >= 0 ? convertOpenFile(file, static_cast<std::size_t>(size), accept, settings)
                  : Conversion{};
    std::fclose(file);
    return conversion;
}

} // namespace kelmora::testing
