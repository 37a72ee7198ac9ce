// SPDX-License-Identifier: MIT
// The real executable on a real Wayland compositor: weston, nested in a private X server, draws
// the desktop; Qt draws the window's title bar, whose maximise button a fixed window must
// survive. A nudge and a save then give the bitmap that the same steps give under X11.
#include "tests/e2e/saving_session.h"
#include "tests/support/temporary_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <optional>

namespace kelmora {
namespace {

using testing::kRightButton;
using testing::kSaveButton;
using testing::waitUntil;

// Qt's title bar on Wayland: 3 pixels of frame at the sides, a 30-pixel caption, and the maximise
// button 42 pixels left of the frame's right edge, in the caption's middle.
constexpr QPoint kClientInFrame{3, 30};
constexpr QSize kFrame{236, 295};
QPoint maximiseButton(const QRect& frame) {
    return {frame.right() + 1 - 42, frame.top() + 15};
}

// Where the pointer waits between clicks: inside weston's 1000 x 700 output, which draws its cursor
// at the last place the pointer had there.
constexpr QPoint kPointerPark{990, 690};
// A point of the X screen that weston's 1000 x 700 window does not cover.
constexpr QPoint kOutsideWeston{1015, 755};

// The rectangle of the screen where `now` differs from `before`, below weston's panel and apart
// from the parked cursor.
std::optional<QRect> changedArea(const QImage& before, const QImage& now) {
    const QRect cursor(kPointerPark - QPoint(2, 2), QSize(40, 40));
    QRect area;
    for (int y = 40; y < std::min(before.height(), now.height()); ++y) {
        for (int x = 0; x < std::min(before.width(), now.width()); ++x) {
            if (!cursor.contains(x, y) && before.pixel(x, y) != now.pixel(x, y)) {
                area |= QRect(x, y, 1, 1);
            }
        }
    }
    return area.isEmpty() ? std::nullopt : std::optional(area);
}

// What one nudge to the right and a save as x.BMP write under X11.
QByteArray savedUnderX11() {
    struct Session : testing::SavingSession {
        void TestBody() override {}
        QByteArray run() {
            SetUp();
            start();
            x_.clickAt(window_, kRightButton);
            QThread::msleep(300);
            saveAs("x.BMP");
            waitUntil([this] { return QFileInfo(pictures("x.BMP")).size() == 94134; });
            const QByteArray bytes = testing::contentOf(pictures("x.BMP"));
            TearDown();
            return bytes;
        }
    } session;
    return session.run();
}

class WaylandEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable("weston").isEmpty()) {
            GTEST_SKIP() << "weston is not installed";
        }
        // The X11 save to compare with, made first: on its own, the program under X11 is not
        // slowed by a compositor that runs beside it.
        savedUnderX11_ = savedUnderX11();
        ASSERT_FALSE(savedUnderX11_.isEmpty()) << "nothing was saved under X11";
        ASSERT_TRUE(x_.running()) << "Xvfb did not start";
        ASSERT_TRUE(QFile::setPermissions(runtime_.path(), QFileDevice::ReadOwner |
                                                               QFileDevice::WriteOwner |
                                                               QFileDevice::ExeOwner));
        QProcessEnvironment env = x_.environment();
        env.insert("XDG_RUNTIME_DIR", runtime_.path());
        weston_.setProcessEnvironment(env);
        weston_.start("weston", {"--backend=x11-backend.so", "--socket=kelmora-test",
                                 "--width=1000", "--height=700", "--idle-time=0"});
        const bool up = weston_.waitForStarted(5000) && waitUntil([this] {
                            return QFileInfo::exists(runtime_.filePath("kelmora-test")) ||
                                   weston_.state() == QProcess::NotRunning;
                        });
        if (!up || weston_.state() != QProcess::Running) {
            GTEST_SKIP() << "weston did not start: "
                         << weston_.readAllStandardError().right(400).toStdString();
        }
        ASSERT_TRUE(QDir(home_.path()).mkdir("Pictures"));
        QThread::msleep(1500); // the desktop's background and panel
        // Only once weston's window is up does it follow the pointer: until then it keeps its
        // pointer at the top left corner, on the panel's terminal launcher.
        ASSERT_NO_FATAL_FAILURE(parkPointer());
        QThread::msleep(300);
        desktop_ = x_.screenshot();
    }
    void TearDown() override {
        program_.kill();
        program_.waitForFinished(5000);
        weston_.terminate();
        weston_.waitForFinished(5000);
    }

    void startProgram() {
        QProcessEnvironment env = x_.environment();
        env.insert("XDG_RUNTIME_DIR", runtime_.path());
        env.insert("WAYLAND_DISPLAY", "kelmora-test");
        env.insert("QT_QPA_PLATFORM", "wayland");
        env.insert("XDG_SESSION_TYPE", "wayland");
        env.insert("HOME", home_.path());
        program_.setProcessEnvironment(env);
        program_.start(KELMORA_EXECUTABLE, {});
        ASSERT_TRUE(program_.waitForStarted(5000));
        ASSERT_TRUE(waitUntil([this] { return frameSettled().has_value(); }, 20000))
            << "no window came up: " << program_.readAllStandardError().toStdString();
    }
    // The window's frame once two screenshots 300 ms apart agree on it.
    std::optional<QRect> frameSettled() const {
        const std::optional<QRect> first = changedArea(desktop_, x_.screenshot());
        QThread::msleep(300);
        const std::optional<QRect> second = changedArea(desktop_, x_.screenshot());
        return first == second ? first : std::nullopt;
    }
    // weston takes a button where it last saw the pointer move: the click waits for the move.
    void click(const QPoint& at) const {
        ASSERT_TRUE(
            x_.run("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y())})
                .has_value());
        QThread::msleep(200);
        ASSERT_TRUE(x_.run("xdotool", {"click", "1"}).has_value());
        ASSERT_NO_FATAL_FAILURE(parkPointer());
    }
    // weston's X11 window follows the pointer only after the pointer has entered it: one that
    // was already inside when the window was mapped leaves weston's cursor at the top left
    // corner, where the next click starts the panel's terminal. So the pointer leaves the
    // window for the bare screen beside it first.
    void parkPointer() const {
        ASSERT_TRUE(x_.run("xdotool", {"mousemove", QString::number(kOutsideWeston.x()),
                                       QString::number(kOutsideWeston.y())})
                        .has_value());
        QThread::msleep(100);
        ASSERT_TRUE(x_.run("xdotool", {"mousemove", QString::number(kPointerPark.x()),
                                       QString::number(kPointerPark.y())})
                        .has_value());
    }

    testing::XvfbSession x_;
    QTemporaryDir runtime_;
    QTemporaryDir home_;
    QProcess weston_;
    QProcess program_;
    QImage desktop_;
    QByteArray savedUnderX11_;
};

TEST_F(WaylandEndToEnd, TheMaximiseButtonLeavesTheWindowAtItsSizeAndASaveMatchesX11) {
    ASSERT_NO_FATAL_FAILURE(startProgram());
    const std::optional<QRect> frame = frameSettled();
    ASSERT_TRUE(frame.has_value());
    ASSERT_EQ(frame->size(), kFrame);

    for (int press = 0; press < 2; ++press) {
        ASSERT_NO_FATAL_FAILURE(click(maximiseButton(*frame)));
        QThread::msleep(1000);
        std::optional<QRect> now;
        waitUntil(
            [&] {
                return program_.state() != QProcess::Running || (now = frameSettled()) == frame;
            },
            10000);
        ASSERT_EQ(program_.state(), QProcess::Running)
            << "ended by the maximise button: " << program_.readAllStandardError().toStdString();
        ASSERT_EQ(now, frame) << "the window did not come back to its place and size";
    }

    const QPoint client = frame->topLeft() + kClientInFrame;
    ASSERT_NO_FATAL_FAILURE(click(client + kRightButton));
    QThread::msleep(300);
    ASSERT_NO_FATAL_FAILURE(click(client + kSaveButton));
    QThread::msleep(2000); // the dialog comes up with the focus in its name field
    ASSERT_TRUE(x_.type("x.BMP"));
    ASSERT_TRUE(x_.key("Return"));
    const QString saved = QDir(home_.path()).filePath("Pictures/x.BMP");
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(saved).size() == 94134; })) << "nothing was saved";
    EXPECT_EQ(testing::contentOf(saved), savedUnderX11_);
}

} // namespace
} // namespace kelmora
