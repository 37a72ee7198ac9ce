// SPDX-License-Identifier: MIT
// ConvertImageFile: arguments, then the source (tried by each reader in turn), then the target.
#include "convert/convert_image_file.h"

#include "convert/jpeg_writer.h"
#include "convert/readers.h"
#include "fileio/regular_file.h"
#include "fileio/replacement_file.h"

#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace kelmora {
namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

} // namespace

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
    fileio::FileDescriptor sourceFd = fileio::openRegularFile(sourceFile, O_RDONLY);
    File sourceStream(sourceFd.valid() && ::fstat(sourceFd.get(), &info) == 0
                          ? ::fdopen(sourceFd.get(), "rb")
                          : nullptr);
    if (!sourceStream) {
        return kSourceUnreadable;
    }
    sourceFd.release(); // the stream owns it now
    convert::SourceFile source{sourceStream.get(), static_cast<std::uint64_t>(info.st_size)};
    convert::Accepted accepted = convert::acceptSource(source);
    if (!accepted) {
        return kSourceUnreadable;
    }
    std::unique_ptr<convert::RowSource> rows = std::move(*accepted);

    // Rows stream from the source into the replacement's new content, which becomes the target's
    // only once the source is closed and every byte is written.
    fileio::ReplacementFile replacement(targetFile);
    File target;
    if (replacement.ready()) {
        target.reset(::fdopen(::dup(replacement.fd()), "wb"));
    }
    const convert::EncoderSettings settings{.grayscale = grayscale == 1,
                                            .quality = quality,
                                            .optimizeCoding = optimizeCoding != 0,
                                            .smoothing = smoothing};
    const convert::EncodeResult result = convert::encodeJpeg(*rows, target.get(), settings);
    rows.reset();
    sourceStream.reset();
    if (result == convert::EncodeResult::SourceFailed) {
        return kSourceUnreadable;
    }
    if (!target || result != convert::EncodeResult::Written) {
        return kTargetNotWritten;
    }
    const bool flushed = std::fflush(target.get()) == 0 && std::ferror(target.get()) == 0;
    target.reset();
    return flushed && replacement.commit() ? kConverted : kTargetNotWritten;
}

} // namespace kelmora
