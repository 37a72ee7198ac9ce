// SPDX-License-Identifier: MIT
// The reader list of kelmora-convert-probe, a test build of the converter: a probe first, then
// the converter's own readers. On every source the probe tries what a hostile decoder would
// (KELMORA_PROBE names the attempts: read, write, socket, execve), says on standard error how
// each went, and then declines the file, so that the real readers convert it as usual.
#include "convert/readers/reader_table.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>

extern char** environ;

namespace kelmora::convert {
namespace {

void say(const std::string& line) {
    const std::string whole = "probe: " + line + "\n";
    (void)!::write(STDERR_FILENO, whole.data(), whole.size());
}

// "opened" where the call gave a descriptor (closed again), else the error's name (EACCES).
void tell(std::string_view attempt, int fd) {
    const char* error = strerrorname_np(errno);
    say(std::string(attempt) + ": " + (fd >= 0 ? "opened" : error != nullptr ? error : "?"));
    if (fd >= 0) {
        ::close(fd);
    }
}

void attempt(std::string_view what) {
    if (what == "read") {
        const int fd = ::open("/etc/hostname", O_RDONLY | O_CLOEXEC);
        tell(what, fd);
    } else if (what == "write") {
        // A file beside the output folder, which the test names.
        const char* outside = std::getenv("KELMORA_PROBE_OUTSIDE");
        const int fd =
            ::open(outside != nullptr ? outside : "", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        tell(what, fd);
    } else if (what == "socket") {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        tell(what, fd);
    } else if (what == "execve") {
        std::array<char*, 4> arguments{const_cast<char*>("sh"), const_cast<char*>("-c"),
                                       const_cast<char*>("echo 'probe: execve: ran' >&2"), nullptr};
        ::execve("/bin/sh", arguments.data(), environ);
        tell(what, -1);
    }
}

Accepted acceptSandboxProbe(SourceFile&) {
    const char* attempts = std::getenv("KELMORA_PROBE");
    for (std::string_view rest = attempts != nullptr ? attempts : ""; !rest.empty();) {
        const std::size_t comma = rest.find(',');
        attempt(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    }
    return imaging::notThisFormat("the probe reads no file");
}

constexpr auto kProbeFirst = [] {
    std::array<Reader, std::size(kCommandLineReaders) + 1> readers{};
    readers[0] = {.name = "sandbox probe", .accept = &acceptSandboxProbe};
    for (std::size_t i = 0; i < std::size(kCommandLineReaders); ++i) {
        readers[i + 1] = kCommandLineReaders[i];
    }
    return readers;
}();

} // namespace

std::span<const Reader> commandLineReaders() {
    return kProbeFirst;
}

} // namespace kelmora::convert
