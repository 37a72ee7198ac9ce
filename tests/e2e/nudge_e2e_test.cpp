// SPDX-License-Identifier: MIT
// The real executable on a real X server: two nudges by mouse, seen on the screen, then Esc.
#include "tests/support/xvfb_session.h"

#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

namespace kelmora {
namespace {

// The inner canvas's picture, 125 x 204 pixels from its corner, at a place of the client area.
QImage innerPicture(const QImage& screen, const QPoint& origin, const QPoint& corner) {
    return screen.copy(QRect(origin + corner, QSize(125, 204)));
}

TEST(NudgeEndToEnd, RightAndUpMoveThePictureRightTwoAndDownTwoThenEscEnds) {
    testing::XvfbSession x;
    ASSERT_TRUE(x.running()) << "Xvfb did not start";
    QProcess program;
    const QString window = x.startWithWindow(program, KELMORA_EXECUTABLE, "Kelmora");
    ASSERT_FALSE(window.isEmpty());
    QThread::msleep(300); // first paint
    const QPoint origin = x.windowOrigin(window);
    ASSERT_GE(origin.x(), 0);

    const QImage before = x.screenshot();
    ASSERT_FALSE(before.isNull());
    ASSERT_TRUE(x.clickAt(window, {209, 50})); // "→": x 201..217, y 45..55
    ASSERT_TRUE(x.clickAt(window, {194, 33})); // "↑": x 189..199, y 25..41
    QThread::msleep(300);
    const QImage after = x.screenshot();

    const QImage was = innerPicture(before, origin, {12, 25});
    EXPECT_EQ(innerPicture(after, origin, {14, 27}), was)
        << "the picture did not move right 2, down 2";
    EXPECT_NE(innerPicture(after, origin, {12, 25}), was);

    ASSERT_TRUE(x.run("xdotool", {"key", "Escape"}).has_value());
    ASSERT_TRUE(program.waitForFinished(15000)) << "Esc did not end the program";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

} // namespace
} // namespace kelmora
