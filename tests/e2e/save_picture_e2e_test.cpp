// The real executable on a real X server: nudge, save over "你的图片.BMP", find the JPEG beside it.
#include "imaging/canvas_decoders.h"
#include "tests/support/xvfb_session.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace kelmora {
namespace {

TEST(SavePictureEndToEnd, SavedBitmapIsTheCompositionOnScreenAndItsJpegAppearsBesideIt) {
    QTemporaryDir folder;
    const QString bitmap = QDir(folder.path()).filePath(QStringLiteral("你的图片.BMP"));
    {
        QFile existing(bitmap); // the save dialog only accepts a file that exists
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    }
    // xdotool drops characters when it types outside ASCII under Xvfb, so the user types an
    // ASCII name that links to the fixed file; the save writes through the link to it.
    const QString typed = QDir(folder.path()).filePath(QStringLiteral("picture.bmp"));
    ASSERT_TRUE(QFile::link(QStringLiteral("你的图片.BMP"), typed));
    testing::XvfbSession x;
    ASSERT_TRUE(x.running()) << "Xvfb did not start";
    QProcess program;
    const QString window = x.startWithWindow(program, KELMORA_EXECUTABLE, "Kelmora");
    ASSERT_FALSE(window.isEmpty());
    const QPoint origin = x.windowOrigin(window);

    ASSERT_TRUE(x.clickAt(window, {209, 50})); // "→"
    QThread::msleep(300);
    const QImage screen = x.screenshot();
    ASSERT_TRUE(x.clickAt(window, {193, 221})); // "保存图片"
    QThread::msleep(1500);
    ASSERT_TRUE(x.run("xdotool", {"type", "--delay", "5", typed}).has_value());
    ASSERT_TRUE(x.run("xdotool", {"key", "Return"}).has_value());
    QThread::msleep(800);
    ASSERT_TRUE(x.run("xdotool", {"key", "Return"}).has_value()); // "replace it?": yes
    QThread::msleep(1500);

    QFile saved(bitmap);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    ASSERT_EQ(bytes.size(), 94134);
    const auto picture =
        imaging::decodeCanvasPicture({reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                      static_cast<std::size_t>(bytes.size())});
    ASSERT_TRUE(picture.has_value());
    const QImage composition = screen.copy(QRect(origin + QPoint(8, 17), QSize(140, 224)));
    int differing = 0;
    for (int y = 0; y < 224; ++y) {
        for (int xx = 0; xx < 140; ++xx) {
            differing +=
                (picture->row(y)[xx] & 0xFFFFFF) != (composition.pixel(xx, y) & 0xFFFFFF) ? 1 : 0;
        }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_TRUE(QFile::exists(QDir(folder.path()).filePath(QStringLiteral("你的图片.jpg"))));

    program.terminate();
    program.waitForFinished(5000);
}

} // namespace
} // namespace kelmora
