// SPDX-License-Identifier: MIT
#include "convert/cli_source.h"

#include "fileio/write_all.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <span>
#include <sys/stat.h>
#include <unistd.h>

namespace kelmora::cli {
namespace {

Outcome refused(int status, const std::string& name, const std::string& reason) {
    return {status, name + ": " + reason};
}

std::string temporaryFolder() {
    // TMPDIR when set and not empty.
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && folder[0] != '\0' ? folder : "/tmp";
}

fileio::FileDescriptor unnamedFile(const std::string& folder) {
    // A file with no name from the start; errors other than EOPNOTSUPP return the invalid
    // descriptor with errno set for the caller's message.
    fileio::FileDescriptor file(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (!file.valid() && errno == EOPNOTSUPP) {
        // A file system that takes no unnamed files (overlayfs before Linux 6.6): a named one,
        // its name removed at once.
        std::string name = folder + "/kelmora-convert-XXXXXX";
        file = fileio::FileDescriptor(::mkostemp(name.data(), O_CLOEXEC));
        if (file.valid()) {
            ::unlink(name.c_str());
        }
    }
    return file;
}

// Copies all of standard input into a file so that, like a named source, the conversion gets a
// regular file.
std::variant<fileio::FileDescriptor, Outcome> spoolStandardInput() {
    const std::string name = "standard input";
    const std::string folder = temporaryFolder();
    fileio::FileDescriptor spool = unnamedFile(folder);
    if (!spool.valid()) {
        return refused(kExitSourceUnreadable, name,
                       "no temporary file in " + folder + ": " + systemReason(errno));
    }
    std::array<std::uint8_t, 64 * 1024> buffer;
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer.data(), buffer.size());
        if (got == 0) {
            return spool;
        }
        // A read interrupted by a signal is retried.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return refused(kExitSourceUnreadable, name, systemReason(errno));
        }
        if (!fileio::writeAll(spool.get(),
                              std::span(buffer).first(static_cast<std::size_t>(got)))) {
            // The spool is given up on the first failed write, and its partial contents are never
            // converted.
            return refused(kExitSourceUnreadable, name,
                           "cannot be held in " + folder + ": " + systemReason(errno));
        }
    }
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
        // A missing name or a path through something that is not a folder counts as a missing
        // source; any other error as unreadable.
        return refused(error == ENOENT || error == ENOTDIR ? kExitSourceMissing
                                                           : kExitSourceUnreadable,
                       operand, systemReason(error));
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        return refused(kExitSourceUnreadable, operand, systemReason(errno));
    }
    // Opening a folder read-only succeeds, so it is refused here with EISDIR's text.
    if (S_ISDIR(info.st_mode)) {
        return refused(kExitSourceUnreadable, operand, systemReason(EISDIR));
    }
    // FIFOs, devices and sockets are refused too.
    if (!S_ISREG(info.st_mode)) {
        return refused(kExitSourceUnreadable, operand, "not a regular file");
    }
    return file;
}

std::string nameOfOpenFile(int fd) {
    // Opening this path reaches the file the descriptor holds, even one with no name.
    return "/proc/self/fd/" + std::to_string(fd);
}

} // namespace kelmora::cli
