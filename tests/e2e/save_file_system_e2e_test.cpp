// SPDX-License-Identifier: MIT
// The real executable saving where file systems draw their lines: the longest names a folder
// takes, and a termination signal while the save's conversion writes.
#include "tests/e2e/saving_session.h"
#include "tests/support/image_fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using testing::waitUntil;

// Whether the process holds open a file of the folder other than the ones named: a new file,
// which has no name at all where the system allows.
bool holdsANewFileIn(qint64 process, const QString& folder, const QStringList& known) {
    std::error_code ignored;
    const fs::path descriptors = "/proc/" + std::to_string(process) + "/fd";
    const std::string prefix = QFile::encodeName(folder).toStdString() + "/";
    for (const auto& entry : fs::directory_iterator(descriptors, ignored)) {
        const std::string held = fs::read_symlink(entry.path(), ignored).string();
        if (held.starts_with(prefix) && !known.contains(QFile::decodeName(QByteArray::fromStdString(
                                            held.substr(prefix.size()))))) {
            return true;
        }
    }
    return false;
}

using SaveOnTheFileSystem = testing::SavingSession;

// 83 characters of three bytes and ".BMP": 253 bytes, near the 255 a name may have.
TEST_F(SaveOnTheFileSystem, ANewNameOf253BytesGetsTheBitmap) {
    ASSERT_NO_FATAL_FAILURE(start());
    const QString name = QString(83, QChar(0x56FE)) + ".BMP";
    ASSERT_EQ(name.toUtf8().size(), 253);
    ASSERT_NO_FATAL_FAILURE(saveAs(name));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(pictures(name)); })) << "nothing was written";
    EXPECT_EQ(QFileInfo(pictures(name)).size(), 94134);
    EXPECT_EQ(namesInPictures(), QStringList{name});
}

// A large 你的图片.BMP from an earlier day is converted after the save; the program is ended
// while that conversion writes its JPEG.
TEST_F(SaveOnTheFileSystem, ATerminationSignalDuringTheConversionLeavesNothingBesideTheFiles) {
    const QString bitmap = QStringLiteral("你的图片.BMP");
    const testing::Bytes large = testing::bmp24(4000, 3000, [](int x, int y) {
        return testing::Rgb{static_cast<std::uint8_t>(x * y), static_cast<std::uint8_t>(x + y),
                            static_cast<std::uint8_t>(x ^ y)};
    });
    std::ofstream(QFile::encodeName(pictures(bitmap)).toStdString(), std::ios::binary)
        .write(reinterpret_cast<const char*>(large.data()),
               static_cast<std::streamsize>(large.size()));
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(openSaveDialog());
    ASSERT_TRUE(x_.type("x.BMP"));
    // Watched from before the name is confirmed: the conversion follows the save at once.
    const qint64 process = program_.processId();
    std::atomic<bool> signalled = false;
    std::thread watcher([&] {
        signalled = waitUntil(
            [&] {
                return QFile::exists(pictures("x.BMP")) &&
                       holdsANewFileIn(process, pictures(), {bitmap, "x.BMP"});
            },
            30000);
        if (signalled) {
            ::kill(static_cast<pid_t>(process), SIGTERM);
        }
    });
    ASSERT_TRUE(x_.key("Return"));
    watcher.join();
    ASSERT_TRUE(signalled) << "the conversion made no new file: "
                           << namesInPictures().join(" ").toStdString();
    ASSERT_TRUE(program_.waitForFinished(10000));
    EXPECT_EQ(program_.exitStatus(), QProcess::CrashExit) << "the conversion ended first";
    EXPECT_EQ(namesInPictures(), (QStringList{"x.BMP", bitmap}));
}

} // namespace
} // namespace kelmora
