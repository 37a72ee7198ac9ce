// SPDX-License-Identifier: MIT
#include "cli/file_list.h"

#include "cli/status.h"

#include <cerrno>

namespace kelmora::cli {

FileList namesIn(std::FILE* stream, char separator) {
    FileList list;
    std::string name;
    const auto take = [&] {
        if (!name.empty()) {
            list.names.push_back(name == "-" ? "./-" : name);
            name.clear();
        }
    };
    for (int c = std::getc(stream); c != EOF; c = std::getc(stream)) {
        if (static_cast<char>(c) == separator) {
            take();
        } else {
            name.push_back(static_cast<char>(c));
        }
    }
    if (std::ferror(stream) != 0) {
        list.error = systemReason(errno);
        return list;
    }
    take();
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
    std::FILE* file = std::fopen(path.c_str(), "rbe");
    if (file == nullptr) {
        return {{}, path + ": the file list cannot be read: " + systemReason(errno)};
    }
    FileList list = namesIn(file, separator);
    std::fclose(file);
    if (!list.error.empty()) {
        list.error = path + ": the file list cannot be read: " + list.error;
    }
    return list;
}

} // namespace kelmora::cli
