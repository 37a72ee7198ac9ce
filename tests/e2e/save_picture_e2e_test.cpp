// SPDX-License-Identifier: MIT
// The real executable on a real X server, saving as a new user does: a fresh home folder, the
// real save dialog, names typed in Chinese.
#include "imaging/canvas_decoders.h"
#include "tests/e2e/saving_session.h"
#include "tests/support/temporary_folder.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

namespace kelmora {
namespace {

using testing::contentOf;
using testing::kRightButton;
using testing::waitUntil;

// Runs the real executable through SavingSession, with a fresh home each time, and saves through
// its real Save As dialog by typing Chinese names, then reads back what lands in Pictures. decode
// hands a file's bytes to imaging::decodeCanvasPicture. That reads both the saved bitmap, whose
// rows are compared pixel by pixel with a screenshot of the canvas, and the JPEG written beside
// it.
imaging::Outcome<imaging::Picture> decode(const QByteArray& bytes) {
    return imaging::decodeCanvasPicture({reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                         static_cast<std::size_t>(bytes.size())});
}

class SaveEndToEnd : public testing::SavingSession {
protected:
    void SetUp() override {
        // The base SetUp has to come first: it checks that Xvfb runs and creates the Pictures
        // folder inside the home that start() passes as HOME.
        ASSERT_NO_FATAL_FAILURE(SavingSession::SetUp());
        ASSERT_NO_FATAL_FAILURE(start());
    }
};

TEST_F(SaveEndToEnd, FirstSaveGoesToPicturesAndTheFixedNameGetsItsJpegBesideIt) {
    ASSERT_TRUE(x_.clickAt(window_, kRightButton));
    // Lets the repaint after the nudge land before the screenshot that the saved bitmap is
    // compared with.
    QThread::msleep(300);
    const QImage screen = x_.screenshot();
    ASSERT_NO_FATAL_FAILURE(saveAs(QStringLiteral("你的图片.BMP")));

    ASSERT_TRUE(waitUntil([&] { return QFile::exists(pictures("你的图片.jpg")); }));
    const QByteArray bitmap = contentOf(pictures("你的图片.BMP"));
    // 94134 is a 24-bit bitmap of 140 x 224: rows of 420 bytes, which need no padding, times 224
    // gives 94080, plus the 54-byte header.
    ASSERT_EQ(bitmap.size(), 94134);
    const auto picture = decode(bitmap);
    ASSERT_TRUE(picture.ready());
    // The canvas starts 8, 17 into the window; the 0xFFFFFF mask drops the alpha byte, so only RGB
    // has to match.
    const QImage composition =
        screen.copy(QRect(x_.windowOrigin(window_) + QPoint(8, 17), QSize(140, 224)));
    int differing = 0;
    for (int y = 0; y < 224; ++y) {
        for (int xx = 0; xx < 140; ++xx) {
            differing +=
                (picture->row(y)[xx] & 0xFFFFFF) != (composition.pixel(xx, y) & 0xFFFFFF) ? 1 : 0;
        }
    }
    EXPECT_EQ(differing, 0);
    const auto jpeg = decode(contentOf(pictures("你的图片.jpg")));
    ASSERT_TRUE(jpeg.ready());
    EXPECT_EQ(QSize(jpeg->width, jpeg->height), QSize(140, 224));
}

TEST_F(SaveEndToEnd, ACancelAfterASaveLeavesTheFileAndItsJpegAsTheyWere) {
    ASSERT_NO_FATAL_FAILURE(saveAs(QStringLiteral("你的图片.BMP")));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(pictures("你的图片.jpg")); }));
    const QByteArray bitmap = contentOf(pictures("你的图片.BMP"));
    const QByteArray jpeg = contentOf(pictures("你的图片.jpg"));
    ASSERT_EQ(bitmap.size(), 94134);

    ASSERT_TRUE(x_.clickAt(window_, kRightButton)); // a new composition to lose
    ASSERT_NO_FATAL_FAILURE(openSaveDialog());
    // Escape cancels the dialog, so neither file may change.
    ASSERT_TRUE(x_.key("Escape"));
    ASSERT_TRUE(x_.waitForNoWindow("Save As"));
    QThread::msleep(500); // a write or conversion would have followed the dialog at once

    EXPECT_EQ(contentOf(pictures("你的图片.BMP")), bitmap);
    EXPECT_EQ(contentOf(pictures("你的图片.jpg")), jpeg);
}

TEST_F(SaveEndToEnd, ALowerCaseExtensionGetsItsJpegToo) {
    ASSERT_NO_FATAL_FAILURE(saveAs(QStringLiteral("你的图片.bmp")));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(pictures("你的图片.jpg")); }))
        << "no JPEG beside " << pictures("你的图片.bmp").toStdString();
    EXPECT_EQ(contentOf(pictures("你的图片.bmp")).size(), 94134);
    // The name is kept exactly as typed, and its JPEG still comes out as .jpg.
    EXPECT_FALSE(QFile::exists(pictures("你的图片.BMP")));
    const auto jpeg = decode(contentOf(pictures("你的图片.jpg")));
    ASSERT_TRUE(jpeg.ready());
}

} // namespace
} // namespace kelmora
