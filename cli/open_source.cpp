// SPDX-License-Identifier: MIT
#include "cli/open_source.h"

#include "cli/shown_name.h"
#include "fileio/read_all.h"
#include "fileio/scratch_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelmora::cli {
namespace {

// The name goes through shownName before the reason is joined to it.
Outcome refused(int status, const std::string& name, const std::string& reason) {
    return {status, shownName(name) + ": " + reason};
}

std::variant<fileio::FileDescriptor, Outcome> spoolStandardInput() {
    const std::string name = "standard input";
    // The folder is named only in the messages below.
    const std::string folder = fileio::temporaryFolder();
    fileio::FileDescriptor spool = fileio::scratchFile();
    if (!spool.valid()) {
        return refused(kExitSourceUnreadable, name,
                       "no temporary file in " + shownName(folder) + ": " + systemReason(errno));
    }
    // The whole of standard input is copied into the spool file, because the readers need a source
    // they can seek in.
    const fileio::FileFailure copied = fileio::copyAll(STDIN_FILENO, spool.get());
    if (copied.failed()) {
        // A read failure is laid on standard input, while a write failure (a full disk, for
        // example) is laid on the temporary folder.
        return refused(kExitSourceUnreadable, name,
                       copied.step == fileio::kCannotRead
                           ? std::string("cannot be read: ") + systemReason(copied.error)
                           : "cannot be held in " + shownName(folder) + ": " +
                                 systemReason(copied.error));
    }
    return spool;
}

} // namespace

std::variant<fileio::FileDescriptor, Outcome> openSource(const std::string& operand) {
    if (operand == "-") {
        return spoolStandardInput();
    }
    // Non-blocking, so that a FIFO without a writer is refused instead of waited for.
    fileio::FileDescriptor file(::open(operand.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file.valid()) {
        const int error = errno;
        // ENOENT and ENOTDIR give kExitSourceMissing; any other failure, such as EACCES, gives
        // kExitSourceUnreadable.
        return refused(error == ENOENT || error == ENOTDIR ? kExitSourceMissing
                                                           : kExitSourceUnreadable,
                       operand, "cannot be opened: " + systemReason(error));
    }
    // The checks use fstat on the descriptor already open, so the file examined is the very file
    // that will be read.
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        return refused(kExitSourceUnreadable, operand,
                       "cannot be examined: " + systemReason(errno));
    }
    // Opening a directory read-only succeeds, so it has to be refused here, with the EISDIR text.
    if (S_ISDIR(info.st_mode)) {
        return refused(kExitSourceUnreadable, operand, "cannot be read: " + systemReason(EISDIR));
    }
    // FIFOs, devices and sockets are refused here; only a regular file passes.
    if (!S_ISREG(info.st_mode)) {
        return refused(kExitSourceUnreadable, operand, "not a regular file");
    }
    return file;
}

} // namespace kelmora::cli
