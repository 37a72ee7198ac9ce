// SPDX-License-Identifier: MIT
#include "convert/cli_conversion.h"

#include "convert/cli_source.h"
#include "convert/cli_target_reason.h"
#include "convert/convert_image_file.h"
#include "convert/stream_conversion.h"

#include <cerrno>
#include <cstdio>

namespace kelmora::cli {
namespace {

std::string nameOf(const std::string& operand, const char* standardStream) {
    return operand == "-" ? standardStream : operand;
}

} // namespace

Outcome convertOne(const std::string& source, const std::string& target,
                   const convert::EncoderSettings& settings) {
    // Either an open regular source, standard input spooled to a file included, or the refusal to
    // return as it is.
    std::variant<fileio::FileDescriptor, Outcome> opened = openSource(source);
    if (Outcome* refusal = std::get_if<Outcome>(&opened)) {
        return std::move(*refusal);
    }
    // The descriptor stays owned by `opened` until this function returns, so it is open throughout
    // the conversion.
    const int sourceFd = std::get<fileio::FileDescriptor>(opened).get();
    int writeError = 0;
    // A file target gets the source by its /proc/self/fd name, so spooled standard input and named
    // files reach it the same way.
    const int result = target == "-"
                           ? convert::convertToStream(sourceFd, stdout, settings, writeError)
                           : ConvertImageFile(nameOfOpenFile(sourceFd).c_str(), target.c_str(),
                                              settings.grayscale ? 1 : 0, settings.quality,
                                              settings.optimizeCoding ? 1 : 0, settings.smoothing);
    switch (result) {
    case kConverted:
        return {};
    case kSourceMissing:
        return {kExitSourceMissing, nameOf(source, "standard input") + ": " + systemReason(ENOENT)};
    case kSourceUnreadable:
        return {kExitSourceUnreadable,
                nameOf(source, "standard input") + ": not a picture that can be read"};
    case kTargetNotWritten:
        // writeError holds the errno of a failed write to standard output; 0 means none was
        // recorded.
        return {kExitTargetNotWritten,
                target == "-" ? "standard output: " + (writeError != 0 ? systemReason(writeError)
                                                                       : "could not be written")
                              : target + ": " + targetFailureReason(target)};
    // Any other result is reported as invalid arguments.
    default:
        return {kExitInvalidArguments, "invalid arguments"};
    }
}

} // namespace kelmora::cli
