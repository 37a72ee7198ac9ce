// SPDX-License-Identifier: MIT
#include "tests/support/temporary_folder.h"

#include <QFile>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace kelmora::testing {

namespace fs = std::filesystem;

// A missing or unreadable file gives empty bytes, because the failed stream yields an empty
// iterator range.
Bytes contentOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives an empty array when the file cannot be opened, the same as for an empty file.
QByteArray contentOf(const QString& file) {
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

std::string textOf(const fs::path& file) {
    // Read in binary mode, so the text comes back byte for byte.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool put(const fs::path& file, std::span<const std::uint8_t> bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    // good() after close reports a failure to open, write or flush; the file is truncated first.
    return out.good();
}

TemporaryFolder::TemporaryFolder() {
    std::string pattern = (fs::temp_directory_path() / "kelmora-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place. On failure path_ stays empty, and the destructor then
    // removes nothing.
    if (::mkdtemp(pattern.data()) != nullptr) {
        path_ = pattern;
    }
}

TemporaryFolder::~TemporaryFolder() {
    if (path_.empty()) {
        return;
    }
    // A folder the test closed would keep its files from being removed.
    std::error_code ignored;
    // Owner rights are restored to the root first, and to each subfolder as it is reached, so the
    // iterator can descend into it and remove_all can delete its entries. Symlinked folders are
    // skipped so that no change reaches outside the folder. All errors are ignored so the
    // destructor cannot throw.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (auto it = fs::recursive_directory_iterator(path_, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
    }
    fs::remove_all(path_, ignored);
}

std::string TemporaryFolder::path(std::string_view name) const {
    return (path_ / name).string();
}

QString TemporaryFolder::filePath(const QString& name) const {
    // An empty name gives the folder itself. encodeName and decodeName convert between Qt strings
    // and the file system's local encoding, so non-ASCII names keep their bytes.
    const fs::path file = name.isEmpty() ? path_ : path_ / QFile::encodeName(name).toStdString();
    return QFile::decodeName(QByteArray::fromStdString(file.string()));
}

std::string TemporaryFolder::put(std::string_view name, const Bytes& bytes) const {
    const std::string file = path(name);
    // The write's success is not checked; the path is returned either way.
    testing::put(file, bytes);
    return file;
}

std::string TemporaryFolder::put(std::string_view name, std::string_view text) const {
    const std::string file = path(name);
    testing::put(file, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    return file;
}

QString TemporaryFolder::putBytes(const QString& name, const QByteArray& bytes) const {
    const QString file = filePath(name);
    // The path goes through encodeName again so that the bytes of the file name match what
    // filePath produced.
    testing::put(fs::path(QFile::encodeName(file).toStdString()),
                 std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                           static_cast<std::size_t>(bytes.size())));
    return file;
}

} // namespace kelmora::testing
