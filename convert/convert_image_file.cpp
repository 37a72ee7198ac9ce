// SPDX-License-Identifier: MIT
// ConvertImageFile: its arguments and its source's name, then the conversion core.
#include "convert/convert_image_file.h"

#include "convert/conversion.h"
#include "fileio/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace kelmora {

int ConvertImageFile(const char* sourceFile, const char* targetFile, int grayscale, int quality,
                     int optimizeCoding, int smoothing) {
    if (sourceFile == nullptr || sourceFile[0] == '\0' || targetFile == nullptr ||
        targetFile[0] == '\0' || quality < 1 || quality > 100 || smoothing < 0 || smoothing > 100) {
        return kInvalidArguments;
    }
    struct stat info {};
    if (::stat(sourceFile, &info) != 0) {
        return kSourceMissing;
    }
    // A folder or a FIFO exists, but no reader accepts it.
    const fileio::FileDescriptor source = fileio::openRegularFile(sourceFile, O_RDONLY);
    if (!source.valid()) {
        return kSourceUnreadable;
    }
    convert::ReplacementSink target(targetFile);
    const convert::EncoderSettings settings{.grayscale = grayscale == 1,
                                            .quality = quality,
                                            .optimizeCoding = optimizeCoding != 0,
                                            .smoothing = smoothing};
    const convert::ConversionResult result = convert::convert(source.get(), target, settings);
    // A picture read but too wide for a JPEG has always been the target's failure here.
    return result.detail == convert::Detail::TooLargeForJpeg ? kTargetNotWritten : result.code;
}

} // namespace kelmora
