// SPDX-License-Identifier: MIT
// The SOURCEs of --files-from: a file, or standard input, of names one a line or NUL-separated.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace kelmora::cli {

struct FileList {
    std::vector<std::string> names;
    // Not empty: the list could not be read, and this says why.
    std::string error;
};

// Every name in `stream`, each ended by `separator` ('\n' or '\0', the last one's optional).
// Empty names (blank lines) are skipped; a name is otherwise taken as it stands, spaces and all,
// but for the CR of a list whose every line ends with CRLF.
// "-" names the file "-" in the current folder, not standard input.
FileList namesIn(std::FILE* stream, char separator);

// The list in the file `path` ("-": standard input).
FileList readFileList(const std::string& path, char separator);

} // namespace kelmora::cli
