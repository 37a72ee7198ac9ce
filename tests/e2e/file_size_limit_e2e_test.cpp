// SPDX-License-Identifier: MIT
// The real executable under a file-size limit (`ulimit -f`) far below the bitmap a save writes:
// the save fails like a full disk, and the program goes on answering with its old files intact.
#include "tests/support/image_fixtures.h"
#include "tests/support/nudge_probe.h"
#include "tests/support/temporary_folder.h"
#include "tests/support/xvfb_session.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace kelmora {
namespace {

using testing::contentOf;

// A picture whose JPEG is far larger than the limit too, so that the conversion after the save
// also writes past it.
QByteArray noisyBitmap() {
    std::uint32_t state = 2024;
    const auto bytes = testing::bmp24(140, 224, [&state](int, int) {
        state = state * 1664525u + 1013904223u;
        return testing::Rgb{static_cast<std::uint8_t>(state >> 24),
                            static_cast<std::uint8_t>(state >> 16),
                            static_cast<std::uint8_t>(state >> 8)};
    });
    return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}

TEST(FileSizeLimitEndToEnd, ASavePastTheLimitFailsAndTheProgramGoesOnWithItsOldFiles) {
    testing::XvfbSession x;
    ASSERT_TRUE(x.running()) << "Xvfb did not start";
    QTemporaryDir home;
    ASSERT_TRUE(QDir(home.path()).mkdir("Pictures"));
    const QString pictures = QDir(home.path()).filePath("Pictures");
    const QString bitmap = pictures + "/你的图片.BMP";
    const QString jpeg = pictures + "/你的图片.jpg";
    const QByteArray oldBitmap = noisyBitmap();
    const QByteArray oldJpeg("the old JPEG");
    for (const auto& [file, bytes] : {std::pair{bitmap, oldBitmap}, std::pair{jpeg, oldJpeg}}) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }

    QProcess program;
    // The signal's default action back, so that only the program's own start-up can turn it off.
    program.setChildProcessModifier([] {
        std::signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{4096, 4096};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            ::_exit(98);
        }
    });
    QProcessEnvironment extra;
    extra.insert("HOME", home.path());
    const QString window = x.startWithWindow(program, KELMORA_EXECUTABLE, "Kelmora", extra);
    ASSERT_FALSE(window.isEmpty());
    QThread::msleep(300); // first paint

    ASSERT_TRUE(x.clickAt(window, testing::kSaveButton));
    ASSERT_FALSE(x.waitForWindow("Save As").isEmpty());
    ASSERT_TRUE(x.type(QStringLiteral("你的图片.BMP")));
    ASSERT_TRUE(x.key("Return"));
    // "already exists. Do you want to replace it?", in a box of the dialog's caption.
    bool asked = false;
    for (int waited = 0; waited < 10000 && !asked; waited += 100) {
        QThread::msleep(100);
        asked = x.windowsNamed("Save As") == 2;
    }
    ASSERT_TRUE(asked) << "no question before replacing the old bitmap";
    ASSERT_TRUE(x.key("alt+y"));
    ASSERT_TRUE(x.waitForNoWindow("Save As"));

    // A nudge that shows on the screen: the save's handler has returned and the program answers.
    EXPECT_TRUE(testing::nudgeMovesTheInnerCanvas(x, window))
        << "the program did not answer a nudge after the save";
    EXPECT_EQ(program.state(), QProcess::Running) << "the program ended during the save";

    EXPECT_TRUE(contentOf(bitmap) == oldBitmap) << "the old bitmap was changed";
    EXPECT_EQ(contentOf(jpeg), oldJpeg);
    QStringList files = QDir(pictures).entryList(QDir::Files | QDir::Hidden);
    files.sort();
    EXPECT_EQ(files.join(' ').toStdString(), "你的图片.BMP 你的图片.jpg")
        << "a new file was left beside the targets";

    program.terminate();
    program.waitForFinished(5000);
}

} // namespace
} // namespace kelmora
