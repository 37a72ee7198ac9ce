// SPDX-License-Identifier: MIT
#include "convert/stream_conversion.h"

#include "convert/convert_image_file.h"
#include "convert/readers.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace kelmora::convert {
namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The source through a stream of its own, so the caller's descriptor stays the caller's.
File streamOf(int fd) {
    // The duplicate carries close-on-exec, and closing the stream closes only this duplicate, so
    // the caller's descriptor stays open; both still share one file offset.
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    File stream(own >= 0 ? ::fdopen(own, "rb") : nullptr);
    // When fdopen fails, nothing owns the duplicate, so it is closed here and a null stream is
    // returned.
    if (own >= 0 && !stream) {
        ::close(own);
    }
    return stream;
}

} // namespace

int convertToStream(int sourceFd, std::FILE* target, const EncoderSettings& settings,
                    int& writeError) {
    writeError = 0;
    struct stat info {};
    File sourceStream = streamOf(sourceFd);
    // Only a regular file is taken; its size from fstat bounds what the readers may expect.
    if (!sourceStream || ::fstat(sourceFd, &info) != 0 || !S_ISREG(info.st_mode)) {
        return kSourceUnreadable;
    }
    SourceFile source{sourceStream.get(), static_cast<std::uint64_t>(info.st_size)};
    Accepted accepted = acceptSource(source);
    if (!accepted) {
        return kSourceUnreadable;
    }
    std::unique_ptr<RowSource> rows = std::move(*accepted);
    // Cleared so that a write failure that sets no errno reports writeError as 0.
    errno = 0;
    const EncodeResult result = encodeJpeg(*rows, target, settings);
    // A decoding failure while encoding is charged to the source, not the target.
    if (result == EncodeResult::SourceFailed) {
        return kSourceUnreadable;
    }
    // The flush pushes out buffered bytes, so a late write failure is seen before success is
    // reported.
    if (result != EncodeResult::Written || std::fflush(target) != 0 || std::ferror(target) != 0) {
        writeError = errno;
        return kTargetNotWritten;
    }
    return kConverted;
}

} // namespace kelmora::convert
