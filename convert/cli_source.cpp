// SPDX-License-Identifier: MIT
#include "convert/cli_source.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelmora::cli {
namespace {

Outcome refused(int status, const std::string& name, const std::string& reason) {
    return {status, name + ": " + reason};
}

std::string temporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && folder[0] != '\0' ? folder : "/tmp";
}

UniqueFd unnamedFile(const std::string& folder) {
    UniqueFd file(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (!file && errno == EOPNOTSUPP) {
        // A file system that takes no unnamed files (overlayfs before Linux 6.6): a named one,
        // its name removed at once.
        std::string name = folder + "/kelmora-convert-XXXXXX";
        file = UniqueFd(::mkostemp(name.data(), O_CLOEXEC));
        if (file) {
            ::unlink(name.c_str());
        }
    }
    return file;
}

bool writeAll(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno != EINTR) {
            return false;
        }
        if (written > 0) {
            bytes += written;
            size -= static_cast<std::size_t>(written);
        }
    }
    return true;
}

std::variant<UniqueFd, Outcome> spoolStandardInput() {
    const std::string name = "standard input";
    const std::string folder = temporaryFolder();
    UniqueFd spool = unnamedFile(folder);
    if (!spool) {
        return refused(kExitSourceUnreadable, name,
                       "no temporary file in " + folder + ": " + systemReason(errno));
    }
    std::array<char, 64 * 1024> buffer;
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer.data(), buffer.size());
        if (got == 0) {
            return spool;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return refused(kExitSourceUnreadable, name, systemReason(errno));
        }
        if (!writeAll(spool.get(), buffer.data(), static_cast<std::size_t>(got))) {
            return refused(kExitSourceUnreadable, name,
                           "cannot be held in " + folder + ": " + systemReason(errno));
        }
    }
}

} // namespace

std::variant<UniqueFd, Outcome> openSource(const std::string& operand) {
    if (operand == "-") {
        return spoolStandardInput();
    }
    // Non-blocking, so that a FIFO without a writer is refused instead of waited for.
    UniqueFd file(::open(operand.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file) {
        const int error = errno;
        return refused(error == ENOENT || error == ENOTDIR ? kExitSourceMissing
                                                           : kExitSourceUnreadable,
                       operand, systemReason(error));
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        return refused(kExitSourceUnreadable, operand, systemReason(errno));
    }
    if (S_ISDIR(info.st_mode)) {
        return refused(kExitSourceUnreadable, operand, systemReason(EISDIR));
    }
    if (!S_ISREG(info.st_mode)) {
        return refused(kExitSourceUnreadable, operand, "not a regular file");
    }
    return file;
}

std::string nameOfOpenFile(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

} // namespace kelmora::cli
