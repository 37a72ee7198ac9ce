// SPDX-License-Identifier: MIT
// Where a conversion's JPEG goes: a file that is replaced only once the JPEG is complete, or a
// stream such as standard output that takes the bytes as they are encoded.
#pragma once

#include "fileio/file_failure.h"
#include "fileio/replacement_file.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace kelmora::convert {

class JpegSink {
public:
    virtual ~JpegSink() = default;
    // The stream the JPEG is written to; nullptr when the target cannot take it, and failure()
    // says why. Asked once, only after the source has been accepted.
    virtual std::FILE* stream() = 0;
    // Called once the JPEG is encoded and the stream flushed, after the source is closed: makes
    // the bytes the target's. False, with failure() set, when a step fails.
    virtual bool finish() = 0;
    const fileio::FileFailure& failure() const { return failure_; }

protected:
    fileio::FileFailure failure_;
};

struct StreamCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using Stream = std::unique_ptr<std::FILE, StreamCloser>;

// A stream over a duplicate of `fd`, so that closing the stream leaves `fd` open; null, with
// errno set, where either step fails.
Stream streamOfDuplicate(int fd, const char* mode);

// A named file, replaced safely (fileio::ReplacementFile).
class ReplacementSink final : public JpegSink {
public:
    explicit ReplacementSink(std::string target,
                             fileio::ExistingTarget existing = fileio::ExistingTarget::Replace)
        : target_(std::move(target))
        , existing_(existing) {}
    std::FILE* stream() override;
    bool finish() override;

private:
    std::string target_;
    fileio::ExistingTarget existing_;
    std::optional<fileio::ReplacementFile> replacement_;
    Stream stream_;
};

// A stream the caller owns and keeps open.
class StreamSink final : public JpegSink {
public:
    explicit StreamSink(std::FILE* stream)
        : stream_(stream) {}
    std::FILE* stream() override { return stream_; }
    bool finish() override { return true; }

private:
    std::FILE* stream_;
};

} // namespace kelmora::convert
