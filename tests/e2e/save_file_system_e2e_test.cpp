// SPDX-License-Identifier: MIT
// The real executable saving where file systems draw their lines: the longest names a folder
// takes, and a termination signal while the save's conversion writes.
#include "tests/support/image_fixtures.h"
#include "tests/support/xvfb_session.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace kelmora {
namespace {

namespace fs = std::filesystem;

const QPoint kSaveButton{193, 221};

bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 15000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QThread::msleep(2);
    }
    return true;
}

QStringList namesIn(const QString& folder) {
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    names.sort();
    return names;
}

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

class SaveOnTheFileSystem : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(x_.running()) << "Xvfb did not start";
        ASSERT_TRUE(QDir(home_.path()).mkdir("Pictures"));
    }
    void start() {
        QProcessEnvironment extra;
        extra.insert("HOME", home_.path());
        window_ = x_.startWithWindow(program_, KELMORA_EXECUTABLE, "Kelmora", extra);
        ASSERT_FALSE(window_.isEmpty());
        QThread::msleep(300); // first paint
    }
    void TearDown() override {
        program_.terminate();
        program_.waitForFinished(5000);
    }
    QString pictures(const QString& name = {}) const {
        return QDir(home_.path()).filePath("Pictures" + (name.isEmpty() ? "" : "/" + name));
    }
    void openSaveDialog() {
        bool opened = false;
        for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
            ASSERT_TRUE(x_.clickAt(window_, kSaveButton));
            opened = !x_.waitForFocusedWindow("Save As", 5000).isEmpty();
        }
        ASSERT_TRUE(opened) << "the save dialog did not come up";
    }
    void saveAs(const QString& typed) {
        openSaveDialog();
        ASSERT_TRUE(x_.type(typed));
        ASSERT_TRUE(x_.key("Return"));
        ASSERT_TRUE(x_.waitForNoWindow("Save As"));
    }

    testing::XvfbSession x_;
    QTemporaryDir home_;
    QProcess program_;
    QString window_;
};

// 83 characters of three bytes and ".BMP": 253 bytes, near the 255 a name may have.
TEST_F(SaveOnTheFileSystem, ANewNameOf253BytesGetsTheBitmap) {
    start();
    const QString name = QString(83, QChar(0x56FE)) + ".BMP";
    ASSERT_EQ(name.toUtf8().size(), 253);
    saveAs(name);
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(pictures(name)); })) << "nothing was written";
    EXPECT_EQ(QFileInfo(pictures(name)).size(), 94134);
    EXPECT_EQ(namesIn(pictures()), QStringList{name});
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
    start();
    openSaveDialog();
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
                           << namesIn(pictures()).join(" ").toStdString();
    ASSERT_TRUE(program_.waitForFinished(10000));
    EXPECT_EQ(program_.exitStatus(), QProcess::CrashExit) << "the conversion ended first";
    EXPECT_EQ(namesIn(pictures()), (QStringList{"x.BMP", bitmap}));
}

} // namespace
} // namespace kelmora
