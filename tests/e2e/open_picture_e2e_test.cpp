// SPDX-License-Identifier: MIT
// The real executable on a real X server: open a 10 x 10 bitmap by typing its path.
#include "tests/support/image_fixtures.h"
#include "tests/support/xvfb_session.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace kelmora {
namespace {

TEST(OpenPictureEndToEnd, TypedPathIsShownTiledThirteenByTwentyOneFromTheCanvasCorner) {
    QTemporaryDir folder;
    const QString picture = QDir(folder.path()).filePath("tiles.bmp");
    {
        const auto bytes = testing::bmp24(10, 10, [](int x, int y) {
            return x == 0 && y == 0 ? testing::Rgb{255, 0, 0} : testing::Rgb{0, 0, 255};
        });
        QFile out(picture);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    }
    testing::XvfbSession x;
    ASSERT_TRUE(x.running()) << "Xvfb did not start";
    QProcess program;
    const QString window = x.startWithWindow(program, KELMORA_EXECUTABLE, "Kelmora");
    ASSERT_FALSE(window.isEmpty());
    const QPoint origin = x.windowOrigin(window);

    ASSERT_TRUE(x.clickAt(window, {193, 186})); // "打开图片"
    // The dialog comes up with the focus in its name field.
    ASSERT_FALSE(x.waitForFocusedWindow("Open").isEmpty());
    ASSERT_TRUE(x.type(picture));
    ASSERT_TRUE(x.key("Return"));
    ASSERT_TRUE(x.waitForNoWindow("Open"));
    QThread::msleep(300); // the repaint that follows the handler

    const QImage screen = x.screenshot();
    const QImage inner = screen.copy(QRect(origin + QPoint(12, 25), QSize(129, 208)));
    int reds = 0;
    int misplaced = 0;
    for (int y = 0; y < inner.height(); ++y) {
        for (int xx = 0; xx < inner.width(); ++xx) {
            const bool red = inner.pixelColor(xx, y) == QColor(255, 0, 0);
            reds += red ? 1 : 0;
            misplaced += red != (xx % 10 == 0 && y % 10 == 0) ? 1 : 0;
        }
    }
    EXPECT_EQ(reds, 13 * 21);
    EXPECT_EQ(misplaced, 0);

    program.terminate();
    program.waitForFinished(5000);
}

} // namespace
} // namespace kelmora
