// Safe replacement of a file: the new content goes to a new file beside the target, which is
// renamed over the target only once every byte is written and flushed. Until then, and on any
// failure, the old file stays as it was; the new file never outlives a failure.
#pragma once

#include <string>

namespace kelmora::imaging {

class ReplacementFile {
public:
    enum class Status {
        Ready,        // write to fd(), then commit()
        Refused,      // a folder, a read-only file, or a file another writer holds
        NoFolder,     // the target's folder is not there
        CannotCreate, // the folder takes no new file (the target itself may still be writable)
    };

    explicit ReplacementFile(const std::string& target);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    Status status() const { return status_; }
    int fd() const { return fd_; }
    // The path written to (a symbolic link's target, not the link).
    const std::string& target() const { return target_; }
    // Flushes, closes and renames the new file over the target.
    bool commit();

private:
    std::string target_;
    std::string temporary_;
    Status status_ = Status::Refused;
    int fd_ = -1;
    int lockedOld_ = -1; // the old file, held with a write lock while it is replaced
};

// Locks the whole file for this open file description; false when another holder conflicts.
bool lockWholeFile(int fd, bool forWriting);

} // namespace kelmora::imaging
