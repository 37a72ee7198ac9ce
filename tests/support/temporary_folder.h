// SPDX-License-Identifier: MIT
// A folder of one's own for a test, and the whole content of a file.
#pragma once

#include "tests/support/bytes.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace kelmora::testing {

// The whole content of a file; empty when it cannot be read.
Bytes contentOf(const std::filesystem::path& file);
QByteArray contentOf(const QString& file);
std::string textOf(const std::filesystem::path& file);

// Writes the bytes as the whole content of a file; false when they could not all be written.
bool put(const std::filesystem::path& file, std::span<const std::uint8_t> bytes);

// A new empty folder under the system's temporary folder, removed with all it holds when the
// object goes, even where the test took its own rights to a folder inside away.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    bool isValid() const { return !path_.empty(); }
    const std::filesystem::path& path() const { return path_; }
    std::string path(std::string_view name) const;
    // A file of the folder by name, or the folder itself for no name.
    QString filePath(const QString& name = {}) const;

    // A file of the folder with the bytes or text as its content: its path.
    std::string put(std::string_view name, const Bytes& bytes) const;
    std::string put(std::string_view name, std::string_view text) const;
    QString putBytes(const QString& name, const QByteArray& bytes) const;

private:
    std::filesystem::path path_;
};

} // namespace kelmora::testing
