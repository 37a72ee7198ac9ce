// SPDX-License-Identifier: MIT
#include "cli/convert_one.h"

#include "cli/open_source.h"
#include "convert/conversion.h"

#include <cstdio>

namespace kelmora::cli {
namespace {

std::string nameOf(const std::string& operand, const char* standardStream) {
    return operand == "-" ? standardStream : operand;
}

// "NAME: step" and, where the system gave one, ": its reason".
std::string failureLine(const std::string& name, const convert::ConversionResult& result) {
    std::string line = name + ": " + result.reason;
    if (result.error != 0) {
        line += ": " + systemReason(result.error);
    }
    return line;
}

} // namespace

Outcome convertOne(const std::string& source, const std::string& target,
                   const convert::EncoderSettings& settings,
                   const convert::ReadingSettings& reading) {
    std::variant<fileio::FileDescriptor, Outcome> opened = openSource(source);
    if (Outcome* refusal = std::get_if<Outcome>(&opened)) {
        return std::move(*refusal);
    }
    const int sourceFd = std::get<fileio::FileDescriptor>(opened).get();
    convert::ReplacementSink file(target);
    convert::StreamSink standardOutput(stdout);
    convert::JpegSink& sink = target == "-" ? static_cast<convert::JpegSink&>(standardOutput)
                                            : static_cast<convert::JpegSink&>(file);
    const convert::ConversionResult result = convert::convert(sourceFd, sink, settings, reading);
    switch (result.code) {
    case kConverted:
        return {};
    case kSourceUnreadable: {
        // The readers' own reasons are for the library's callers; a user learns that the content
        // is not a picture this converter reads (and which kind, where it is a known format), or
        // that it changed under the reading.
        std::string line = nameOf(source, "standard input") + ": ";
        if (result.reason == convert::kSourceChanged) {
            line += result.reason;
        } else {
            line += "not a picture that can be read";
            if (result.unsupportedKind) {
                line += std::string(": ") + result.reason + " is not supported";
            }
        }
        return {kExitSourceUnreadable, line};
    }
    default:
        return {kExitTargetNotWritten, failureLine(nameOf(target, "standard output"), result)};
    }
}

} // namespace kelmora::cli
