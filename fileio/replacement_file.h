// SPDX-License-Identifier: MIT
// Safe replacement of a file, the one policy of every writer of whole files. The new content goes
// to a new file beside the target, renamed over it once every byte is written and flushed. Where
// the folder takes no new file but the target itself is writable, the content is gathered in a
// scratch file and copied into the target once it is complete: in place, but never before the
// writer has finished (a converter may still be reading the target as its source). Until then,
// and on any failure, the old file stays as it was; no new file outlives a failure.
#pragma once

#include "fileio/file_descriptor.h"
#include "fileio/file_failure.h"

#include <string>

namespace kelmora::fileio {

class ReplacementFile {
public:
    // Refused (not ready): a folder or another file that is not regular, a read-only file, a
    // file another writer holds, a missing folder, or a folder that takes no new file where
    // there is no writable target to write in place.
    explicit ReplacementFile(const std::string& target);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    bool ready() const { return content_.valid(); }
    // Where the new content is written, from its start.
    int fd() const { return content_.get(); }
    // Flushes the new content and makes it the target's; false when any step fails.
    bool commit();
    // The step that refused or failed, with the system's error number.
    const FileFailure& failure() const { return failure_; }

private:
    void open();
    bool fail(const char* step, int error);
    bool copyIntoTarget();

    std::string target_;    // a symbolic link's target, not the link
    std::string temporary_; // the new file beside the target, until it is renamed
    FileDescriptor old_;    // the existing target, held with a write lock while it is replaced
    FileDescriptor content_;
    bool inPlace_ = false;
    FileFailure failure_;
};

} // namespace kelmora::fileio
