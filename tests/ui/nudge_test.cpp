// SPDX-License-Identifier: MIT
// The arrow buttons, clicked for real: positions read back and pixels on screen.
#include "tests/support/image_fixtures.h"
#include "tests/support/main_window_fixture.h"

#include <QScreen>
#include <QTest>

namespace kelmora {
namespace {

class Nudge : public testing::MainWindowTest {
protected:
    // QTest clicks at the button's centre with press and release, so each one goes through the
    // button's own click handling.
    static void click(const char* button, int times = 1) {
        for (int i = 0; i < times; ++i) {
            QTest::mouseClick(widget(button), Qt::LeftButton);
        }
    }
    // The position is read through the property interface, not from the widget; the table test
    // checks that both agree.
    static int left() { return number(control::innerCanvas, property::Left); }
    static int top() { return number(control::innerCanvas, property::Top); }
};

struct NudgeCase {
    const char* button;
    int clicks;
    int left;
    int top;
};

class NudgeTable : public Nudge, public ::testing::WithParamInterface<NudgeCase> {};

TEST_P(NudgeTable, MovesTwoPixelsPerClickFromTheDesignPosition) {
    const NudgeCase& c = GetParam();
    click(c.button, c.clicks);
    EXPECT_EQ(left(), c.left);
    EXPECT_EQ(top(), c.top);
    // The widget's geometry is in the outer canvas's coordinates; its size stays 129 x 208 however
    // far it moves.
    EXPECT_EQ(widget("innerCanvas")->geometry(), QRect(c.left, c.top, 129, 208));
}

// From the design position (4, 8): right gives 6, left 2; up adds 2 to top, giving 10, and down
// gives 6; three lefts give 4 - 6 = -2 and 68 rights 4 + 136 = 140.
INSTANTIATE_TEST_SUITE_P(Table, NudgeTable,
                         ::testing::Values(NudgeCase{"rightButton", 1, 6, 8},
                                           NudgeCase{"leftButton", 1, 2, 8},
                                           NudgeCase{"upButton", 1, 4, 10}, // "↑" moves it down
                                           NudgeCase{"downButton", 1, 4, 6},
                                           NudgeCase{"leftButton", 3, -2, 8},
                                           NudgeCase{"rightButton", 68, 140, 8}));

TEST_F(Nudge, SixtyEightClicksRightHideItAndSixtyEightLeftBringItBack) {
    click("rightButton", 68);
    // At left 140 the inner canvas begins just past the last column of the 140-pixel-wide outer
    // canvas, so none of it is inside.
    EXPECT_FALSE(widget("outerCanvas")->rect().intersects(widget("innerCanvas")->geometry()));
    const QImage hidden = grab("outerCanvas");
    // Where the canvas stood, the figure shows again.
    writePicture(control::innerCanvas, testing::bmp24(2, 2, [](int, int) {
                     return testing::Rgb{255, 0, 255};
                 }));
    EXPECT_EQ(grab("outerCanvas"), hidden);
    click("leftButton", 68);
    EXPECT_EQ(left(), 4);
    // Back at (4, 8) the canvas shows the magenta picture written while it was hidden, at its
    // top-left pixel.
    EXPECT_EQ(grab("outerCanvas").pixelColor(4, 8), QColor(255, 0, 255));
}

TEST_F(Nudge, ThePictureMovesWithTheCanvasAndTheUncoveredStripShowsTheOuterCanvas) {
    // One red pixel at the top-left corner of a 3 x 3 tile, all the rest blue.
    writePicture(control::innerCanvas, testing::bmp24(3, 3, [](int x, int y) {
                     return x == 0 && y == 0 ? testing::Rgb{255, 0, 0} : testing::Rgb{0, 0, 255};
                 }));
    const QImage before = grab("outerCanvas");
    EXPECT_EQ(before.pixelColor(4, 8), QColor(255, 0, 0));
    click("rightButton");
    click("upButton");
    const QImage after = grab("outerCanvas");
    // After a right and an up click the canvas is at (6, 10); with 3 x 3 tiles the red pixel
    // repeats three pixels on, at (9, 13).
    EXPECT_EQ(after.pixelColor(6, 10), QColor(255, 0, 0)); // right 2, down 2
    EXPECT_EQ(after.pixelColor(9, 13), QColor(255, 0, 0));
    // (4, 8) is now in the two-pixel strip the canvas left; neither red nor blue means the canvas
    // no longer covers it.
    EXPECT_NE(after.pixelColor(4, 8), QColor(255, 0, 0)); // uncovered: the figure again
    EXPECT_NE(after.pixelColor(4, 8), QColor(0, 0, 255));
}

// What the screen shows right after each click, in every direction, is what a fresh paint of the
// whole window gives: the canvas's pixels carried along, the uncovered strip painted at once,
// nothing stale left.
TEST_F(Nudge, TheScreenAfterClicksIsAFreshPaintOfTheWindow) {
    // An exposed window is needed for grabWindow to read what the platform shows of it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
    // A gradient with 5 x 7 tiles makes nearly every pixel differ from its neighbours, so a shift
    // by the wrong amount or a stale strip shows in the comparison.
    writePicture(control::innerCanvas, testing::bmp24(5, 7, [](int x, int y) {
                     return testing::Rgb{static_cast<std::uint8_t>(40 * x),
                                         static_cast<std::uint8_t>(30 * y), 200};
                 }));
    QCoreApplication::processEvents();
    // screen reads what the platform holds for the window now; freshPaint renders every widget
    // anew, for comparison.
    const auto screen = [] {
        return window()
            ->screen()
            ->grabWindow(window()->winId())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    const auto freshPaint = [] {
        return window()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    ASSERT_EQ(screen(), freshPaint());
    for (const char* button : {"rightButton", "rightButton", "upButton", "leftButton", "downButton",
                               "downButton", "downButton"}) {
        click(button);
        EXPECT_EQ(screen(), freshPaint()) << "after " << button;
    }
}

TEST_F(Nudge, PositionIsClampedAtTheRunTimesLimits) {
    // 32627 plus 2 stays at 32627, and -32626 minus 2 stops at -32627: the position is kept within
    // -32627 to 32627, for Left and Top alike.
    WriteProperty(MainWindow, control::innerCanvas, property::Left, kWholeValue, 32627, 0);
    click("rightButton");
    EXPECT_EQ(left(), 32627);
    WriteProperty(MainWindow, control::innerCanvas, property::Left, kWholeValue, -32626, 0);
    click("leftButton");
    EXPECT_EQ(left(), -32627);
    click("leftButton");
    EXPECT_EQ(left(), -32627);
    WriteProperty(MainWindow, control::innerCanvas, property::Top, kWholeValue, 32627, 0);
    click("upButton");
    EXPECT_EQ(top(), 32627);
    WriteProperty(MainWindow, control::innerCanvas, property::Top, kWholeValue, -32626, 0);
    // The first click reaches the limit at -32627, the second stays there.
    click("downButton", 2);
    EXPECT_EQ(top(), -32627);
}

} // namespace
} // namespace kelmora
