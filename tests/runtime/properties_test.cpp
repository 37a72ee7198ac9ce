// SPDX-License-Identifier: MIT
// ReadProperty and WriteProperty on the real MainWindow, and what its canvases paint.
#include "runtime/runtime.h"
#include "runtime/runtime_state.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/main_window_fixture.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

namespace kelmora {
namespace {

using testing::Bytes;
using testing::Rgb;

using MainWindowProperties = testing::MainWindowTest;

// One row of the clamp table: the control, the property, the value written and the value expected
// back.
struct ClampCase {
    ControlId control;
    int property;
    std::int32_t written;
    std::int32_t expected;
};

class PositionClamp : public MainWindowProperties,
                      public ::testing::WithParamInterface<ClampCase> {};

TEST_P(PositionClamp, StoresTheClampedValueAndMovesTheWidget) {
    const ClampCase& c = GetParam();
    // The value is written whole, and reading it back gives the clamped value.
    WriteProperty(MainWindow, c.control, c.property, kWholeValue, c.written, 0);
    EXPECT_EQ(number(c.control, c.property), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PositionClamp,
    ::testing::Values(ClampCase{control::innerCanvas, property::Left, 32629, 32627},
                      ClampCase{control::innerCanvas, property::Left, -32628, -32627},
                      ClampCase{control::innerCanvas, property::Top, 40000, 32627},
                      ClampCase{control::innerCanvas, property::Top, -2, -2},
                      ClampCase{control::upButton, property::Width, -5, 0},
                      ClampCase{control::upButton, property::Height, 99999, 32627}));

TEST_F(MainWindowProperties, LeftAndTopAreReadFromTheLiveWidget) {
    // 4 and 8 are the canvas's design position.
    EXPECT_EQ(number(control::innerCanvas, property::Left), 4);
    EXPECT_EQ(number(control::innerCanvas, property::Top), 8);
    // Moving the widget directly, without a property write, still changes what Left and Top read.
    widget("innerCanvas")->move(17, -23);
    EXPECT_EQ(number(control::innerCanvas, property::Left), 17);
    EXPECT_EQ(number(control::innerCanvas, property::Top), -23);
    // Writing Top changes y only, keeping both the x set by the move and the 129 by 208 size.
    WriteProperty(MainWindow, control::innerCanvas, property::Top, kWholeValue, 30, 0);
    EXPECT_EQ(widget("innerCanvas")->geometry(), QRect(17, 30, 129, 208)); // size and x kept
}

TEST_F(MainWindowProperties, TenByTenPictureIsTiledThirteenByTwentyOneFromTheCorner) {
    // Red at each tile's own top-left pixel, blue elsewhere.
    writePicture(control::innerCanvas, testing::bmp24(10, 10, [](int x, int y) {
                     // One red pixel at each tile's corner makes every copy of the tile countable
                     // in the grab.
                     return x == 0 && y == 0 ? Rgb{255, 0, 0} : Rgb{0, 0, 255};
                 }));
    const QImage shot = grab("innerCanvas");
    ASSERT_EQ(shot.size(), QSize(129, 208));
    int reds = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const bool red = shot.pixelColor(x, y) == QColor(255, 0, 0);
            EXPECT_EQ(red, x % 10 == 0 && y % 10 == 0) << x << "," << y;
            reds += red ? 1 : 0;
        }
    }
    // The 129 by 208 canvas holds 129/10 and 208/10 tiles, rounded up to 13 and 21, so there are
    // 273 red pixels.
    EXPECT_EQ(reds, 13 * 21);
    // 128,207 lies at 8,7 inside the last tile, which is cut short on both axes.
    EXPECT_EQ(shot.pixelColor(128, 207), QColor(0, 0, 255)); // the last, partial tile
}

TEST_F(MainWindowProperties, LargerPictureShowsOnlyItsTopLeftCornerUnscaled) {
    writePicture(
        control::innerCanvas, testing::bmp24(200, 300, [](int x, int y) {
            // Each pixel's colour encodes its own coordinates, so any scaling or offset would show
            // up at the sampled points.
            return Rgb{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y % 256), 9};
        }));
    const QImage shot = grab("innerCanvas");
    for (const QPoint p :
         {QPoint(0, 0), QPoint(128, 0), QPoint(0, 207), QPoint(128, 207), QPoint(64, 100)}) {
        EXPECT_EQ(shot.pixelColor(p), QColor(p.x(), p.y() % 256, 9)) << p.x() << "," << p.y();
    }
}

TEST_F(MainWindowProperties, ShrunkToFitDrawsDesignSizedPictureAtColumnOneWithFaceColumnsBeside) {
    // The inner canvas is hidden first, so only the outer canvas's own painting is checked.
    WriteProperty(MainWindow, control::innerCanvas, property::Visible, kWholeValue, 0, 0);
    writePicture(control::outerCanvas, testing::bmp24(140, 226, [](int, int) {
                     return Rgb{200, 10, 10};
                 }));
    const QImage shot = grab("outerCanvas");
    // The 226-pixel-tall picture is drawn into a 224-pixel-tall canvas, and it must fill columns 1
    // through 138 with the face colour left in columns 0 and 139.
    ASSERT_EQ(shot.size(), QSize(140, 224));
    for (int y : {0, 100, 223}) {
        EXPECT_EQ(shot.pixelColor(0, y), buttonFace());
        EXPECT_EQ(shot.pixelColor(139, y), buttonFace());
        EXPECT_EQ(shot.pixelColor(1, y), QColor(200, 10, 10));
        EXPECT_EQ(shot.pixelColor(138, y), QColor(200, 10, 10));
    }
}

TEST_F(MainWindowProperties, SmallPictureIsCentredNotEnlargedWhenShrunkToFit) {
    WriteProperty(MainWindow, control::innerCanvas, property::Visible, kWholeValue, 0, 0);
    writePicture(control::outerCanvas, testing::bmp24(50, 40, [](int, int) {
                     return Rgb{0, 200, 0};
                 }));
    const QImage shot = grab("outerCanvas");
    // A 50 by 40 picture in the 140 by 224 canvas starts at (140-50)/2 = 45 and (224-40)/2 = 92,
    // so it covers 45..94 by 92..131; one pixel beyond is face colour.
    EXPECT_EQ(shot.pixelColor(45, 92), QColor(0, 200, 0));
    EXPECT_EQ(shot.pixelColor(94, 131), QColor(0, 200, 0));
    EXPECT_EQ(shot.pixelColor(44, 92), buttonFace());
    EXPECT_EQ(shot.pixelColor(95, 131), buttonFace());
}

TEST_F(MainWindowProperties, BytesThatAreNotAPictureReadBackEmptyAfterThePaint) {
    // Nine bytes that do not decode as any picture format.
    writePicture(control::innerCanvas, Bytes{'P', 'K', 3, 4, 'n', 'o', 't', ' ', 'a'});
    ByteBlock before = std::get<ByteBlock>(
        ReadProperty(MainWindow, control::innerCanvas, canvas::BackgroundPicture, kWholeValue));
    // Before a paint the raw bytes read back as stored, all 9 of them.
    EXPECT_EQ(BlockSize(before), 9u);
    ReleaseValue(before);

    const QImage shot = grab("innerCanvas");
    // Undecodable bytes paint nothing but the face colour.
    EXPECT_EQ(shot.pixelColor(0, 0), buttonFace());
    EXPECT_EQ(shot.pixelColor(128, 207), buttonFace());
    // After the paint the picture reads as null.
    EXPECT_EQ(std::get<ByteBlock>(ReadProperty(MainWindow, control::innerCanvas,
                                               canvas::BackgroundPicture, kWholeValue)),
              nullptr);
    // The canvas is the bytes' one owner: no copy of them stays behind in the run time.
    EXPECT_EQ(loadedWindow(MainWindow)
                  ->find(control::innerCanvas)
                  ->values.count(canvas::BackgroundPicture),
              0u);
}

TEST_F(MainWindowProperties, WritingTheEmptyValueRemovesThePicture) {
    // A 4 by 4 picture tiles, so the pixel at 5,5 shows its colour.
    writePicture(control::innerCanvas, testing::bmp24(4, 4, [](int, int) { return Rgb{1, 2, 3}; }));
    EXPECT_EQ(grab("innerCanvas").pixelColor(5, 5), QColor(1, 2, 3));
    // A null ByteBlock is the empty value, and writing it clears the picture.
    WriteProperty(MainWindow, control::innerCanvas, canvas::BackgroundPicture, kWholeValue,
                  ByteBlock{nullptr}, 0);
    EXPECT_EQ(grab("innerCanvas").pixelColor(5, 5), buttonFace());
    EXPECT_EQ(std::get<ByteBlock>(ReadProperty(MainWindow, control::innerCanvas,
                                               canvas::BackgroundPicture, kWholeValue)),
              nullptr);
}

TEST_F(MainWindowProperties, WithAutoRedrawThePictureIsDecodedAtOnceAndLooksTheSame) {
    writePicture(
        control::innerCanvas, testing::bmp24(10, 10, [](int x, int y) {
            return Rgb{static_cast<std::uint8_t>(20 * x), static_cast<std::uint8_t>(20 * y), 90};
        }));
    const QImage painted = grab("innerCanvas");
    // Turning AutoRedraw on decodes the picture into an off-screen copy, and the grab must match
    // the one painted without it, pixel for pixel.
    WriteProperty(MainWindow, control::innerCanvas, canvas::AutoRedraw, kWholeValue, 1, 0);
    EXPECT_EQ(grab("innerCanvas"), painted) << "the off-screen copy shows what a paint shows";

    // Bytes that are not a picture are dropped when written, before any paint.
    writePicture(control::innerCanvas, Bytes{'P', 'K', 3, 4, 'n', 'o', 't', ' ', 'a'});
    EXPECT_EQ(std::get<ByteBlock>(ReadProperty(MainWindow, control::innerCanvas,
                                               canvas::BackgroundPicture, kWholeValue)),
              nullptr);
}

struct BorderCase {
    // The value written to Border.
    std::int32_t written;
    int frameWidth; // of the look the style gives
};

class CanvasBorder : public MainWindowProperties,
                     public ::testing::WithParamInterface<BorderCase> {};

// The frame takes its width from the canvas on every side; the drawing area is what is left.
TEST_P(CanvasBorder, LeavesTheDrawingAreaInsideItsFrame) {
    // DrawingWidth and DrawingHeight read the area inside the frame, so a frame of 2 gives 129 - 4
    // = 125 by 208 - 4 = 204.
    WriteProperty(MainWindow, control::innerCanvas, canvas::Border, kWholeValue, GetParam().written,
                  0);
    const int frame = GetParam().frameWidth;
    EXPECT_EQ(number(control::innerCanvas, canvas::DrawingWidth), 129 - 2 * frame);
    EXPECT_EQ(number(control::innerCanvas, canvas::DrawingHeight), 208 - 2 * frame);
    // The edge pixel must differ from the first pixel inside, which shows that a frame was really
    // drawn.
    if (frame > 0) {
        const QImage shot = grab("innerCanvas");
        EXPECT_NE(shot.pixelColor(0, 100), shot.pixelColor(frame, 100)) << "no frame drawn";
    }
}

INSTANTIATE_TEST_SUITE_P(Styles, CanvasBorder,
                         ::testing::Values(BorderCase{0, 0}, BorderCase{1, 2}, BorderCase{2, 2},
                                           BorderCase{3, 1}, BorderCase{4, 2}, BorderCase{5, 1},
                                           BorderCase{-3, 0}, BorderCase{9, 1}));

TEST_F(MainWindowProperties, DialogPropertiesHoldTheirDesignValues) {
    // ".PNG" is the design's default extension, the same one the create-prompt test expects to see
    // appended.
    Text extension = std::get<Text>(
        ReadProperty(MainWindow, control::saveDialog, dialog::DefaultExtension, kWholeValue));
    EXPECT_STREQ(extension, ".PNG");
    ReleaseValue(extension);
    EXPECT_EQ(std::get<Text>(
                  ReadProperty(MainWindow, control::openDialog, dialog::FileName, kWholeValue)),
              nullptr);
    EXPECT_EQ(number(control::saveDialog, dialog::DialogKind), 1);
    EXPECT_EQ(number(control::openDialog, dialog::FileMustExist), 1);
    EXPECT_EQ(number(control::openDialog, dialog::NoChangeDirectory), 0);
}

TEST_F(MainWindowProperties, AWindowThatIsNotLoadedIsFatal) {
    // 0x52019999 names no loaded window, so the child exits with 255 and the fatal message.
    EXPECT_EXIT(ReadProperty(0x52019999, control::innerCanvas, property::Left, kWholeValue),
                ::testing::ExitedWithCode(255), "未载入欲访问窗口组件所在的窗口");
}

TEST_F(MainWindowProperties, AKindsOwnPropertyWithoutTheControlsWindowIsFatal) {
    auto readAfterTheWidgetIsGone = [] {
        // Deleting the widget leaves the control's stored values in place, with no widget behind
        // them.
        delete widget("innerCanvas");
        // Common properties still answer from what was stored.
        std::fprintf(stderr, "left=%d\n", number(control::innerCanvas, property::Left));
        ReadProperty(MainWindow, control::innerCanvas, canvas::BackgroundPicture, kWholeValue);
    };
    EXPECT_EXIT(readAfterTheWidgetIsGone(), ::testing::ExitedWithCode(255),
                "left=4(.|\n)*指定窗口尚未载入");
}

} // namespace
} // namespace kelmora
