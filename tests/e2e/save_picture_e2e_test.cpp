// SPDX-License-Identifier: MIT
// The real executable on a real X server, saving as a new user does: a fresh home folder, the
// real save dialog, names typed in Chinese.
#include "imaging/canvas_decoders.h"
#include "tests/support/temporary_folder.h"
#include "tests/support/xvfb_session.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>

namespace kelmora {
namespace {

using testing::contentOf;

const QPoint kRightButton{209, 50};
const QPoint kSaveButton{193, 221};

imaging::Outcome<imaging::Picture> decode(const QByteArray& bytes) {
    return imaging::decodeCanvasPicture({reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                         static_cast<std::size_t>(bytes.size())});
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QThread::msleep(50);
    }
    return true;
}

class SaveEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(x_.running()) << "Xvfb did not start";
        ASSERT_TRUE(QDir(home_.path()).mkdir("Pictures"));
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
    QString pictures(const QString& name) const {
        return QDir(home_.path()).filePath("Pictures/" + name);
    }
    // Clicks "保存图片" and waits for the save dialog, which has the focus in its name field.
    // A loaded machine may drop a click on a window that has only just come up: click again
    // (a click while the modal dialog is up does nothing).
    void openSaveDialog() {
        for (int attempt = 0; attempt < 3; ++attempt) {
            ASSERT_TRUE(x_.clickAt(window_, kSaveButton));
            if (!x_.waitForFocusedWindow("Save As", 5000).isEmpty()) {
                return;
            }
        }
        FAIL() << "the save dialog did not come up";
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

TEST_F(SaveEndToEnd, FirstSaveGoesToPicturesAndTheFixedNameGetsItsJpegBesideIt) {
    ASSERT_TRUE(x_.clickAt(window_, kRightButton));
    QThread::msleep(300);
    const QImage screen = x_.screenshot();
    saveAs(QStringLiteral("你的图片.BMP"));

    ASSERT_TRUE(waitUntil([&] { return QFile::exists(pictures("你的图片.jpg")); }));
    const QByteArray bitmap = contentOf(pictures("你的图片.BMP"));
    ASSERT_EQ(bitmap.size(), 94134);
    const auto picture = decode(bitmap);
    ASSERT_TRUE(picture.ready());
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
    saveAs(QStringLiteral("你的图片.BMP"));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(pictures("你的图片.jpg")); }));
    const QByteArray bitmap = contentOf(pictures("你的图片.BMP"));
    const QByteArray jpeg = contentOf(pictures("你的图片.jpg"));
    ASSERT_EQ(bitmap.size(), 94134);

    ASSERT_TRUE(x_.clickAt(window_, kRightButton)); // a new composition to lose
    openSaveDialog();
    ASSERT_TRUE(x_.key("Escape"));
    ASSERT_TRUE(x_.waitForNoWindow("Save As"));
    QThread::msleep(500); // a write or conversion would have followed the dialog at once

    EXPECT_EQ(contentOf(pictures("你的图片.BMP")), bitmap);
    EXPECT_EQ(contentOf(pictures("你的图片.jpg")), jpeg);
}

TEST_F(SaveEndToEnd, ALowerCaseExtensionGetsItsJpegToo) {
    saveAs(QStringLiteral("你的图片.bmp"));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(pictures("你的图片.jpg")); }))
        << "no JPEG beside " << pictures("你的图片.bmp").toStdString();
    EXPECT_EQ(contentOf(pictures("你的图片.bmp")).size(), 94134);
    EXPECT_FALSE(QFile::exists(pictures("你的图片.BMP")));
    const auto jpeg = decode(contentOf(pictures("你的图片.jpg")));
    ASSERT_TRUE(jpeg.ready());
}

} // namespace
} // namespace kelmora
