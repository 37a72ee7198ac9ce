// SPDX-License-Identifier: MIT
// Safe replacement of a file, the one policy of every writer of whole files.
//
// The new content goes to a new file in the target's folder, made without a name where the
// system allows (so that not even SIGKILL leaves it behind) and otherwise under a short name
// that a termination signal removes. Once every byte is written and flushed it gets the old
// file's mode and owner and is renamed over the target, and the folder is flushed. Until then,
// and on any failure, the old file stays as it was.
//
// Some files a new file cannot stand in for: one with other names (hard links), extended
// attributes or an ACL, an owner or group the writer cannot give, or one in a sticky folder that
// refuses the rename. And a folder may refuse new files while the target itself is writable.
// Those are written in place: the content is gathered in a scratch file, the new length is
// reserved in the target (a full disk is found before the old file changes), and only then is
// the target overwritten, cut to length and flushed. An I/O failure during that overwrite can
// still leave a file that mixes old and new bytes.
#pragma once

#include "fileio/file_descriptor.h"
#include "fileio/file_failure.h"

#include <string>
#include <sys/stat.h>

namespace kelmora::fileio {

// What becomes of a target that already exists.
enum class ExistingTarget {
    Replace,
    // Left as it is: refused when the file is opened, and again at the commit, which gives the
    // new file the name only where no file holds it, so that two writers cannot both win.
    Keep,
};

// The file a write of `name` replaces: a symbolic link's target (where a dangling one points),
// not the link. Any other name is itself.
std::string resolvedTarget(const std::string& name);

class ReplacementFile {
public:
    // Refused (not ready): a folder or another file that is not regular, a read-only file, a
    // file another writer holds, a missing folder, a folder that takes no new file where there
    // is no writable target to write in place, or a file system that refuses the new file.
    explicit ReplacementFile(const std::string& target,
                             ExistingTarget existing = ExistingTarget::Replace);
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
    // A new file in the target's folder; false, with the reason kept, when there is none.
    bool openBeside();
    bool takeOldOwnerAndMode();
    void openInPlace();
    bool nameTheNewFile();
    bool commitByRename();
    bool commitAsNewName();
    bool failToName(int error);
    // The new file has the target's name: its temporary name is let go, and it and its folder
    // are flushed.
    bool settleNamed();
    bool commitInPlace();
    void dropNewFile();
    bool fail(const char* step, int error);

    std::string target_; // a symbolic link's target, not the link
    std::string folder_; // the target's folder, ending in '/', or empty for the current one
    FileDescriptor old_; // the existing target, held with a write lock while it is replaced
    struct stat oldInfo_ {};
    FileDescriptor content_;
    std::string temporary_; // the new file's name in the folder, while it has one
    bool inPlace_ = false;
    ExistingTarget existing_;
    FileFailure failure_;
};

} // namespace kelmora::fileio
