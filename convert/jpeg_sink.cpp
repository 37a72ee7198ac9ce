// SPDX-License-Identifier: MIT
#include "convert/jpeg_sink.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace kelmora::convert {

Stream streamOfDuplicate(int fd, const char* mode) {
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    Stream stream(own >= 0 ? ::fdopen(own, mode) : nullptr);
    if (own >= 0 && !stream) {
        const int error = errno;
        ::close(own);
        errno = error;
    }
    return stream;
}

std::FILE* ReplacementSink::stream() {
    replacement_.emplace(target_, existing_);
    if (!replacement_->ready()) {
        failure_ = replacement_->failure();
        return nullptr;
    }
    // The stream writes through a descriptor of its own, so that closing it leaves the
    // replacement's, which the commit still needs.
    stream_ = streamOfDuplicate(replacement_->fd(), "wb");
    if (!stream_) {
        failure_ = {"cannot be written", errno};
    }
    return stream_.get();
}

bool ReplacementSink::finish() {
    if (std::fclose(stream_.release()) != 0) {
        failure_ = {"cannot write the JPEG", errno};
        return false;
    }
    if (!replacement_->commit()) {
        failure_ = replacement_->failure();
        return false;
    }
    return true;
}

} // namespace kelmora::convert
