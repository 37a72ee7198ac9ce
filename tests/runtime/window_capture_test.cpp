// SPDX-License-Identifier: MIT
// GetControlWindowHandle and CaptureWindowImage: the BMP layout, the size rules, the pixels.
#include "imaging/canvas_decoders.h"
#include "runtime/bmp_image.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/main_window_fixture.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <cstring>
#include <vector>

namespace kelmora {
namespace {

// Copies four bytes at offset into a uint32 in host byte order, which matches the BMP's
// little-endian fields on a little-endian host. There is no bounds check, so offset + 4 must lie
// inside the block.
std::uint32_t u32At(ByteBlock block, std::size_t offset) {
    std::uint32_t value = 0;
    std::memcpy(&value, BlockBytes(block).data() + offset, 4);
    return value;
}

// The capture as a picture, read back by the canvas's own BMP decoder.
imaging::Picture pictureOf(ByteBlock block) {
    // If decoding fails, the decoder's reason is recorded as a non-fatal failure and an empty
    // Picture is returned, so the caller's later checks still run.
    const auto picture = imaging::decodeCanvasPicture(BlockBytes(block));
    EXPECT_TRUE(picture.ready()) << picture.reason();
    return picture ? *picture : imaging::Picture{};
}

class WindowCapture : public testing::MainWindowTest {};

// Compares only the RGB bits, so an alpha difference between the two images is ignored. Loops over
// a's size, so b must be at least that large.
int differingPixels(const QImage& a, const QImage& b) {
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            differing += (a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF) ? 1 : 0;
        }
    }
    return differing;
}

// width and height are the arguments passed to CaptureWindowImage. The expected fields are the
// width and height the header must hold and the total file size in bytes.
struct SizeCase {
    const char* control;
    int width;
    int height;
    int expectedWidth;
    int expectedHeight;
    std::uint32_t expectedBytes;
};

class CaptureSize : public WindowCapture, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(CaptureSize, FollowsTheSizeRulesInTheFixedLayout) {
    const SizeCase& c = GetParam();
    // Any control name other than "outerCanvas" selects the inner canvas.
    const ControlId id =
        std::string_view(c.control) == "outerCanvas" ? control::outerCanvas : control::innerCanvas;
    ByteBlock bmp = CaptureWindowImage(GetControlWindowHandle(MainWindow, id), c.width, c.height);
    ASSERT_NE(bmp, nullptr);
    const std::span<const std::uint8_t> bytes = BlockBytes(bmp);
    // The size is the 54-byte header plus rows padded to a multiple of four bytes, times the
    // height. For the outer canvas that is 140 * 3 = 420 (already aligned), times 224 = 94080,
    // plus 54 = 94134.
    EXPECT_EQ(bytes.size(), c.expectedBytes);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    // Offset 2 holds the file size, 6 the two reserved words, and 10 the pixel data offset: 14
    // bytes of file header plus 40 of info header.
    EXPECT_EQ(u32At(bmp, 2), bytes.size());
    EXPECT_EQ(u32At(bmp, 6), 0u);
    EXPECT_EQ(u32At(bmp, 10), 54u);
    EXPECT_EQ(u32At(bmp, 14), 40u);
    EXPECT_EQ(u32At(bmp, 18), static_cast<std::uint32_t>(c.expectedWidth));
    // A positive height in a BMP means the rows are stored bottom-up.
    EXPECT_EQ(u32At(bmp, 22), static_cast<std::uint32_t>(c.expectedHeight));
    // The 16-bit plane count at 26 and the 16-bit bit count at 28 are read as one word: 1 plane,
    // 24 bits per pixel.
    EXPECT_EQ(u32At(bmp, 26), 1u | 24u << 16); // planes, bits per pixel
    // Compression 0 means uncompressed RGB.
    EXPECT_EQ(u32At(bmp, 30), 0u);
    EXPECT_EQ(u32At(bmp, 34), bytes.size() - 54);
    // Offsets 38 to 50 are the horizontal and vertical resolution, colours used and colours
    // important, all left at zero.
    for (std::size_t offset : {38u, 42u, 46u, 50u}) {
        EXPECT_EQ(u32At(bmp, offset), 0u) << offset;
    }
    ReleaseValue(bmp);
}

// Width or height 0 keeps the control's own size. A negative width is a percentage of it: -50
// gives 70 pixels, so 210 row bytes pad to 212, and -5 gives 14 pixels, so 42 pad to 44. A 1 x 1
// capture has 3 bytes padded to 4, so 54 + 4 = 58.
INSTANTIATE_TEST_SUITE_P(
    Table, CaptureSize,
    ::testing::Values(SizeCase{"outerCanvas", 0, 0, 140, 224, 94134},          // rows of 420 bytes
                      SizeCase{"innerCanvas", 0, 0, 129, 208, 54 + 388 * 208}, // 387 padded to 388
                      SizeCase{"outerCanvas", -50, 0, 70, 224, 54 + 212 * 224},
                      SizeCase{"outerCanvas", -5, 0, 14, 224,
                               54 + 44 * 224}, // -5 counts as 10 percent
                      SizeCase{"outerCanvas", 1, 1, 1, 1, 58}));

TEST_F(WindowCapture, ResultsOfZeroPixelsOrBeyondTheCapsGiveNothing) {
    // Shrinks the inner canvas to one pixel wide, so percentage rounding decides between an empty
    // and a one-pixel result.
    WriteProperty(MainWindow, control::innerCanvas, property::Width, kWholeValue, 1, 0);
    const WindowHandle inner = GetControlWindowHandle(MainWindow, control::innerCanvas);
    EXPECT_EQ(CaptureWindowImage(inner, -10, 0), nullptr); // 10 percent of one pixel rounds to 0
    ByteBlock half = CaptureWindowImage(inner, -50, 0);    // 50 percent of one pixel rounds to 1
    EXPECT_NE(half, nullptr);
    ReleaseValue(half);
    const WindowHandle outer = GetControlWindowHandle(MainWindow, control::outerCanvas);
    // A width above the cap, and percentages that scale to absurd sizes in either dimension, give
    // null, not a huge allocation.
    EXPECT_EQ(CaptureWindowImage(outer, 100000, 0), nullptr);
    EXPECT_EQ(CaptureWindowImage(outer, -2147483647, 0), nullptr);
    EXPECT_EQ(CaptureWindowImage(outer, 0, -2147483647), nullptr);
}

TEST_F(WindowCapture, HandlesAreStableNonzeroAndNeverReused) {
    const WindowHandle outer = GetControlWindowHandle(MainWindow, control::outerCanvas);
    EXPECT_NE(outer, 0u);
    EXPECT_EQ(GetControlWindowHandle(MainWindow, control::outerCanvas), outer);
    const WindowHandle inner = GetControlWindowHandle(MainWindow, control::innerCanvas);
    EXPECT_NE(inner, outer);
    // pictureBox1 is destroyed before pictureBox2's handle is taken, so a freed handle would be
    // available for reuse at that point.
    delete widget("pictureBox1");
    // A destroyed widget's handle captures nothing.
    const WindowHandle box = GetControlWindowHandle(MainWindow, control::pictureBox2);
    delete widget("pictureBox2");
    // Both a handle whose widget is gone and a value never handed out give null.
    EXPECT_EQ(CaptureWindowImage(box), nullptr);
    EXPECT_EQ(CaptureWindowImage(0x7FFFFFFF), nullptr);
}

TEST_F(WindowCapture, HandleZeroCapturesThePrimaryScreen) {
    // Handle 0 captures the whole primary screen, so the header's width and height equal the
    // screen geometry.
    ByteBlock screen = CaptureWindowImage(0);
    ASSERT_NE(screen, nullptr);
    const QSize size = QGuiApplication::primaryScreen()->geometry().size();
    EXPECT_EQ(u32At(screen, 18), static_cast<std::uint32_t>(size.width()));
    EXPECT_EQ(u32At(screen, 22), static_cast<std::uint32_t>(size.height()));
    ReleaseValue(screen);
}

TEST_F(WindowCapture, AControlThatIsNotThereIsFatal) {
    // EXPECT_EXIT runs the call in a child process. The child must exit with code 255 and write
    // text matching this message to standard error.
    EXPECT_EXIT(GetControlWindowHandle(MainWindow, 0x16019999), ::testing::ExitedWithCode(255),
                "指定窗口或窗口组件不存在或尚未载入");
}

TEST_F(WindowCapture, CaptureIsTheCompositionAsDrawn) {
    const WindowHandle outer = GetControlWindowHandle(MainWindow, control::outerCanvas);
    // The rectangle at (8, 17), 140 x 224, is the outer canvas within the window's own grab. The
    // capture must match it pixel for pixel in RGB.
    const QImage drawn = window()
                             ->grab()
                             .toImage()
                             .copy(QRect(8, 17, 140, 224))
                             .convertToFormat(QImage::Format_RGB32);
    ByteBlock bmp = CaptureWindowImage(outer);
    const imaging::Picture captured = pictureOf(bmp);
    ReleaseValue(bmp);
    ASSERT_EQ(QSize(captured.width, captured.height), QSize(140, 224));
    int differing = 0;
    for (int y = 0; y < 224; ++y) {
        for (int x = 0; x < 140; ++x) {
            differing += (captured.row(y)[x] & 0xFFFFFF) != (drawn.pixel(x, y) & 0xFFFFFF) ? 1 : 0;
        }
    }
    EXPECT_EQ(differing, 0);
    // The face-coloured columns beside picture A.
    EXPECT_EQ(captured.row(100)[0] & 0xFFFFFF, buttonFace().rgb() & 0xFFFFFF);
    EXPECT_EQ(captured.row(100)[139] & 0xFFFFFF, buttonFace().rgb() & 0xFFFFFF);
}

TEST_F(WindowCapture, CaptureFollowsANudgeAndANewPictureCutAtTheOuterEdges) {
    // A solid magenta picture makes any pixel of the inner canvas recognisable in the capture.
    writePicture(control::innerCanvas, testing::bmp24(4, 4, [](int, int) {
                     return testing::Rgb{255, 0, 255};
                 }));
    QTest::mouseClick(widget("downButton"), Qt::LeftButton); // Top 8 -> 6
    WriteProperty(MainWindow, control::innerCanvas, property::Left, kWholeValue, 100, 0);
    ByteBlock bmp = CaptureWindowImage(GetControlWindowHandle(MainWindow, control::outerCanvas));
    const imaging::Picture captured = pictureOf(bmp);
    ReleaseValue(bmp);
    // The inner canvas now starts at row 6 and column 100 and is 208 rows high, so its last row is
    // 6 + 208 - 1 = 213. Its 129 columns run past column 139, where the outer canvas cuts them.
    EXPECT_EQ(captured.row(6)[100] & 0xFFFFFF, 0xFF00FFu);   // the canvas's corner
    EXPECT_EQ(captured.row(213)[139] & 0xFFFFFF, 0xFF00FFu); // cut off at the right edge
    EXPECT_NE(captured.row(5)[100] & 0xFFFFFF, 0xFF00FFu);   // above it: the outer canvas
    EXPECT_NE(captured.row(214)[100] & 0xFFFFFF, 0xFF00FFu); // below it
    EXPECT_NE(captured.row(100)[99] & 0xFFFFFF, 0xFF00FFu);  // left of it
}

// A 16 x 16 icon whose AND mask hides its left half.
std::vector<std::uint8_t> halfMaskedIcon() {
    // The colour is the same everywhere, so the two halves differ only through the mask, which is
    // true for x < 8.
    return testing::iconFile({{16, 16, 16,
                               [](int, int) {
                                   return testing::Rgb{200, 30, 30};
                               },
                               [](int x, int) { return x < 8; }}});
}

// The canvas declares itself opaque, so nothing is drawn beneath it: in every mode, with every
// border and picture, it must paint each pixel of its rectangle itself. Rendered over two
// different fillings, its own drawing must come out the same.
TEST_F(WindowCapture, AnOpaqueCanvasPaintsEveryPixelItOwns) {
    // Three pictures (none, a 10 x 10 horizontal gradient, the half-masked icon) times modes 0 to
    // 2 times borders 0 to 5 give 54 combinations.
    const std::vector<std::uint8_t> pictures[] = {
        {},
        testing::bmp24(10, 10,
                       [](int x, int) {
                           return testing::Rgb{0, 90, std::uint8_t(x * 20)};
                       }),
        halfMaskedIcon(),
    };
    QWidget* canvas = widget("innerCanvas");
    for (const auto& picture : pictures) {
        for (int mode = 0; mode <= 2; ++mode) {
            for (int border = 0; border <= 5; ++border) {
                SCOPED_TRACE(::testing::Message()
                             << "picture of " << picture.size() << " bytes, mode " << mode
                             << ", border " << border);
                WriteProperty(MainWindow, control::innerCanvas, canvas::Border, kWholeValue, border,
                              0);
                WriteProperty(MainWindow, control::innerCanvas, canvas::PictureMode, kWholeValue,
                              mode, 0);
                writePicture(control::innerCanvas, picture);
                QImage over[2];
                const QRgb fillings[2] = {qRgb(0x12, 0x34, 0x56), qRgb(0xFE, 0xDC, 0xBA)};
                // Each image is filled with a different colour before the canvas renders into it.
                // Any pixel the canvas leaves unpainted keeps its filling, so the two images would
                // then differ.
                for (int i = 0; i < 2; ++i) {
                    over[i] = QImage(canvas->size(), QImage::Format_RGB32);
                    over[i].fill(fillings[i]);
                    canvas->render(&over[i]);
                }
                EXPECT_EQ(differingPixels(over[0], over[1]), 0);
            }
        }
    }
}

// What the screen shows of a canvas is what a capture holds, and two captures of an unchanged
// window are the same bytes: no pixel is left to whatever memory held before.
TEST_F(WindowCapture, ATiledIconWithTransparentPixelsIsCapturedAsTheScreenShowsIt) {
    // The screen grab below needs the window actually mapped, and repaint() forces a synchronous
    // paint before the captures are taken.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
    writePicture(control::innerCanvas, halfMaskedIcon());
    window()->repaint();
    const WindowHandle outer = GetControlWindowHandle(MainWindow, control::outerCanvas);
    ByteBlock first = CaptureWindowImage(outer);
    ByteBlock second = CaptureWindowImage(outer);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Two captures of the unchanged window must be byte-identical.
    EXPECT_TRUE(std::ranges::equal(BlockBytes(first), BlockBytes(second)));
    const imaging::Picture captured = pictureOf(first);
    ReleaseValue(first);
    ReleaseValue(second);

    QWidget* outerCanvas = widget("outerCanvas");
    // The outer canvas's rectangle in window coordinates, used to crop the grab of the window from
    // the screen.
    const QRect onWindow(outerCanvas->mapTo(window(), QPoint(0, 0)), outerCanvas->size());
    const QImage screen = QGuiApplication::primaryScreen()
                              ->grabWindow(window()->winId())
                              .toImage()
                              .copy(onWindow)
                              .convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(screen.size(), QSize(captured.width, captured.height));
    int differing = 0;
    for (int y = 0; y < captured.height; ++y) {
        for (int x = 0; x < captured.width; ++x) {
            differing += (captured.row(y)[x] & 0xFFFFFF) != (screen.pixel(x, y) & 0xFFFFFF) ? 1 : 0;
        }
    }
    EXPECT_EQ(differing, 0);
    // Under the icon's masked half: the canvas's background colour, on the screen as captured.
    const QPoint masked = widget("innerCanvas")->mapTo(outerCanvas, QPoint(2, 2));
    EXPECT_EQ(captured.row(masked.y())[masked.x()] & 0xFFFFFF, buttonFace().rgb() & 0xFFFFFF);
}

} // namespace
} // namespace kelmora
