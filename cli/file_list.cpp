// SPDX-License-Identifier: MIT
#include "cli/file_list.h"

#include "cli/shown_name.h"
#include "cli/status.h"

#include <algorithm>
#include <cerrno>

namespace kelmora::cli {

// `lines` starts with one empty entry, so a stream with no separator still yields its one name. A
// trailing separator leaves an empty last entry, which is dropped below.
FileList namesIn(std::FILE* stream, char separator) {
    FileList list;
    std::vector<std::string> lines(1);
    for (int c = std::getc(stream); c != EOF; c = std::getc(stream)) {
        if (static_cast<char>(c) == separator) {
            lines.emplace_back();
        } else {
            lines.back().push_back(static_cast<char>(c));
        }
    }
    // On a read error every name gathered so far is discarded, and only the reason is returned.
    if (std::ferror(stream) != 0) {
        list.error = systemReason(errno);
        return list;
    }
    // A list written with CRLF line ends (every line of it) names files without the CR.
    const auto endsInCr = [](const std::string& line) {
        // Empty lines count as ending in CR, so that blank lines do not stop the CRs from being
        // stripped.
        return line.empty() || line.back() == '\r';
    };
    // Only newline lists are checked, and at least one line must hold text. For example,
    // "a\r\nb\r\n" splits into "a\r", "b\r" and "", and yields the names a and b.
    const bool crlf =
        separator == '\n' &&
        std::ranges::any_of(lines, [](const std::string& line) { return !line.empty(); }) &&
        std::ranges::all_of(lines, endsInCr);
    for (std::string& name : lines) {
        if (crlf && !name.empty()) {
            name.pop_back();
        }
        if (!name.empty()) {
            // The name "-" is rewritten to "./-", so it can never be taken for standard input
            // later.
            list.names.push_back(name == "-" ? "./-" : std::move(name));
        }
    }
    return list;
}

FileList readFileList(const std::string& path, char separator) {
    if (path == "-") {
        FileList list = namesIn(stdin, separator);
        if (!list.error.empty()) {
            list.error = "the file list on standard input cannot be read: " + list.error;
        }
        return list;
    }
    // The "e" in the mode is glibc's close-on-exec flag.
    std::FILE* file = std::fopen(path.c_str(), "rbe");
    if (file == nullptr) {
        return {{}, shownName(path) + ": the file list cannot be read: " + systemReason(errno)};
    }
    FileList list = namesIn(file, separator);
    std::fclose(file);
    if (!list.error.empty()) {
        list.error = shownName(path) + ": the file list cannot be read: " + list.error;
    }
    return list;
}

} // namespace kelmora::cli
