// SPDX-License-Identifier: MIT
// The real MainWindow: where everything is, what it shows at start, its keyboard, its frame.
#include "imaging/canvas_decoders.h"
#include "tests/support/main_window_fixture.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QPointer>
#include <QTest>

namespace kelmora {
namespace {

using MainWindowDesign = testing::MainWindowTest;

// A control's expected rectangle in the window's client area.
struct PlaceCase {
    const char* control;
    QRect client; // in the window's client area
};

TEST_F(MainWindowDesign, ControlsLieWhereTheDesignPutsThemInTheClientArea) {
    // QRect(QPoint, QPoint) includes its bottom-right corner, so the outer canvas is 140 x 224
    // (147 - 8 + 1 by 240 - 17 + 1) and the inner one 129 x 208, the sizes the picture and nudge
    // tests use.
    const PlaceCase kPlaces[] = {
        {"outerCanvas", QRect(QPoint(8, 17), QPoint(147, 240))},
        {"innerCanvas", QRect(QPoint(12, 25), QPoint(140, 232))},
        {"upButton", QRect(189, 25, 11, 17)},
        {"leftButton", QRect(170, 45, 17, 11)},
        {"rightButton", QRect(201, 45, 17, 11)},
        {"downButton", QRect(189, 58, 11, 17)},
        {"openPictureButton", QRect(QPoint(166, 175), QPoint(221, 198))},
        {"savePictureButton", QRect(QPoint(166, 210), QPoint(221, 233))},
    };
    auto placeOf = [](const char* name) {
        QWidget* control = widget(name);
        // mapTo(window()) adds up the offsets of every parent in between, giving the control's
        // corner in client coordinates.
        return QRect(control->mapTo(window(), QPoint(0, 0)), control->size());
    };
    for (const PlaceCase& c : kPlaces) {
        EXPECT_EQ(placeOf(c.control), c.client) << c.control;
    }
    // The arrow cross, as the four buttons on the window make it up.
    QRect cross;
    for (const char* arrow : {"upButton", "leftButton", "rightButton", "downButton"}) {
        cross |= placeOf(arrow);
    }
    // The union runs from leftButton's left edge (170) to rightButton's right (201 + 17 - 1 =
    // 217), and from upButton's top (25) to downButton's bottom (58 + 17 - 1 = 74).
    EXPECT_EQ(cross, QRect(QPoint(170, 25), QPoint(217, 74)));
}

TEST_F(MainWindowDesign, HiddenControlsAreNeverSeen) {
    for (const char* name : {"openDialog", "saveDialog"}) {
        EXPECT_FALSE(widget(name)->isVisible()) << name;
    }
    // The picture boxes lie wholly outside their parents.
    for (const char* name : {"pictureBox1", "pictureBox2"}) {
        QWidget* box = widget(name);
        // geometry is in the parent's coordinates and rect() is the parent's own area from (0, 0),
        // so no intersection means no pixel of the box lies inside its parent.
        EXPECT_FALSE(box->parentWidget()->rect().intersects(box->geometry())) << name;
    }
}

// Decodes a picture with the program's own canvas decoder, not with Qt's readers, so that expected
// pixels come from the same decode the window uses. Each row is copied as 32-bit pixels straight
// into ARGB32 scanlines.
QImage resourceImage(const char* name) {
    QFile file(QStringLiteral(":/pictures/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const auto picture =
        imaging::decodeCanvasPicture({reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                      static_cast<std::size_t>(bytes.size())});
    EXPECT_TRUE(picture.ready()) << picture.reason();
    QImage image(picture->width, picture->height, QImage::Format_ARGB32);
    for (int y = 0; y < picture->height; ++y) {
        std::copy_n(picture->row(y), picture->width,
                    reinterpret_cast<std::uint32_t*>(image.scanLine(y)));
    }
    return image;
}

TEST_F(MainWindowDesign, StartPictureIsTheCornerOfBInsideTheMarginsOfA) {
    // grab renders the window's widgets afresh; RGB32 makes the pixels comparable with the images
    // built below.
    const QImage shot = window()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage portrait = resourceImage("portrait.jpg").convertToFormat(QImage::Format_RGB32);
    // Only the top-left 129 x 208 of the 142 x 226 portrait is compared: the inner canvas is that
    // size and shows the portrait from its own corner, unscaled.
    ASSERT_EQ(portrait.size(), QSize(142, 226));
    // The figure as the outer canvas paints it: 138 x 224 at (1, 0), face-coloured columns.
    const QImage figure = resourceImage("figure.gif");
    ASSERT_EQ(figure.size(), QSize(140, 226));
    QImage outer(140, 224, QImage::Format_RGB32);
    outer.fill(buttonFace());
    {
        QPainter painter(&outer);
        // Scaled to 138 x 224 and drawn at x = 1, the figure leaves columns 0 and 139 in the face
        // colour the image was filled with.
        painter.drawImage(QPoint(1, 0),
                          figure.convertToFormat(QImage::Format_RGB32)
                              .scaled(138, 224, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    // Mismatches are counted rather than checked one by one, so a wrong picture fails with two
    // numbers instead of tens of thousands of messages.
    int wrongInner = 0;
    int wrongMargin = 0;
    for (int y = 0; y < 224; ++y) {
        for (int x = 0; x < 140; ++x) {
            // The outer canvas starts at (8, 17) in the client area.
            const QRgb actual = shot.pixel(8 + x, 17 + y);
            // The inner canvas at (12, 25) lies at (12 - 8, 25 - 17) = (4, 8) in the outer canvas:
            // its 129 x 208 pixels come from the portrait, every other pixel from the figure.
            const bool inner = x >= 4 && x < 4 + 129 && y >= 8 && y < 8 + 208;
            if (inner) {
                wrongInner += actual != portrait.pixel(x - 4, y - 8) ? 1 : 0;
            } else {
                wrongMargin += actual != outer.pixel(x, y) ? 1 : 0;
            }
        }
    }
    EXPECT_EQ(wrongInner, 0);
    EXPECT_EQ(wrongMargin, 0);
    // The two face-coloured edge columns, checked by name at the top, the middle and the bottom
    // row.
    for (int y : {0, 5, 223}) {
        EXPECT_EQ(shot.pixelColor(8, 17 + y), buttonFace());
        EXPECT_EQ(shot.pixelColor(8 + 139, 17 + y), buttonFace());
    }
}

// One button: its visible text and what assistive technology is told of it.
struct SpokenCase {
    const char* control;
    const char* shown; // the text on the button, unchanged
    const char* name;
    const char* description;
};

// What a screen reader says of each button: what it does, "↑" moving the picture down.
TEST_F(MainWindowDesign, ButtonsTellAssistiveTechnologyWhatTheyDo) {
    const SpokenCase kButtons[] = {
        {"upButton", "↑", "下移图片", "把图片向下移动 2 个像素"},
        {"downButton", "↓", "上移图片", "把图片向上移动 2 个像素"},
        {"leftButton", "←", "左移图片", "把图片向左移动 2 个像素"},
        {"rightButton", "→", "右移图片", "把图片向右移动 2 个像素"},
        {"openPictureButton", "打开图片", "打开图片", "选择一个图片文件，平铺显示在人像框里"},
        {"savePictureButton", "保存图片", "保存图片",
         "把当前构图保存为 24 位 BMP 文件；保存为“你的图片.BMP”时，旁边还会生成“你的图片.jpg”"},
    };
    for (const SpokenCase& c : kButtons) {
        auto* button = qobject_cast<QAbstractButton*>(widget(c.control));
        ASSERT_NE(button, nullptr) << c.control;
        EXPECT_EQ(button->text(), QString::fromUtf8(c.shown)) << c.control;
        QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(spoken, nullptr) << c.control;
        // For the arrows the name differs from the button's text, so what is checked is a name
        // given apart from the text, not one Qt derives from it.
        EXPECT_EQ(spoken->text(QAccessible::Name), QString::fromUtf8(c.name)) << c.control;
        EXPECT_EQ(spoken->text(QAccessible::Description), QString::fromUtf8(c.description))
            << c.control;
    }
}

TEST_F(MainWindowDesign, FrameIsFixedWithoutAWorkingMaximise) {
    // Minimum and maximum equal to the size leave the frame no room to change.
    EXPECT_EQ(window()->size(), QSize(230, 262));
    EXPECT_EQ(window()->minimumSize(), QSize(230, 262));
    EXPECT_EQ(window()->maximumSize(), QSize(230, 262));
    const Qt::WindowFlags flags = window()->windowFlags();
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(flags.testFlag(Qt::Tool)); // listed in the taskbar
    EXPECT_EQ(window()->windowTitle(), QStringLiteral("Kelmora"));
    // Both the maximise request, let through by processEvents, and a direct resize must leave the
    // size as it was.
    window()->showMaximized();
    QCoreApplication::processEvents();
    EXPECT_EQ(window()->size(), QSize(230, 262));
    window()->resize(400, 400);
    EXPECT_EQ(window()->size(), QSize(230, 262));
}

TEST_F(MainWindowDesign, IconHoldsTheFiveSizes) {
    // availableSizes lists the sizes the icon holds images for, without scaling any.
    const QList<QSize> sizes = window()->windowIcon().availableSizes();
    for (int side : {16, 32, 48, 64, 128}) {
        EXPECT_TRUE(sizes.contains(QSize(side, side))) << side;
    }
}

// The icon is decoded by the run time's own icon decoder: each size is what Qt's ICO reader
// makes of the same entry.
TEST_F(MainWindowDesign, IconImagesAreThoseQtsIconReaderGives) {
    QImageReader reader(QStringLiteral(":/pictures/kelmora.ico"), "ico");
    const int count = reader.imageCount();
    // Five entries, the five sizes of the test above.
    ASSERT_EQ(count, 5);
    for (int i = 0; i < count; ++i) {
        reader.jumpToImage(i);
        const QImage expected = reader.read().convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(expected.isNull()) << i;
        // The pixmap is asked for at the entry's own size, so no scaling should come between the
        // icon and the reader's image.
        const QImage shown = window()
                                 ->windowIcon()
                                 .pixmap(expected.size())
                                 .toImage()
                                 .convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(shown, expected) << expected.width();
    }
}

TEST_F(MainWindowDesign, CentredOnThePrimaryScreenByTheDesignsOuterSize) {
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    // 236 x 287 is the outer size with the frame, against a client area of 230 x 262. On a 1024 x
    // 768 screen the corner is at (394, 240), the half pixel dropped by integer division.
    EXPECT_EQ(window()->frameGeometry().topLeft(),
              QPoint((screen.width() - 236) / 2, (screen.height() - 287) / 2));
}

class MainWindowKeyboard : public testing::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // Key clicks and QApplication::focusWidget need an active window; an ASSERT in SetUp stops
        // the test before its body.
        window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
    }
    // The widget with the keyboard focus in the whole application, not only in the window.
    static QWidget* focused() { return QApplication::focusWidget(); }
};

TEST_F(MainWindowKeyboard, FocusStartsOnSaveAndTabCyclesTheSixButtons) {
    // Save holds the focus first; six Tabs go through Open and the four arrows in up, down, left,
    // right order and come back to it.
    ASSERT_EQ(focused(), widget("savePictureButton"));
    const char* kCycle[] = {"openPictureButton", "upButton",    "downButton",
                            "leftButton",        "rightButton", "savePictureButton"};
    for (const char* next : kCycle) {
        QTest::keyClick(focused(), Qt::Key_Tab);
        EXPECT_EQ(focused(), widget(next)) << "Tab to " << next;
    }
    // Shift+Tab from Save goes back to rightButton, the last before it in the cycle.
    QTest::keyClick(focused(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), widget("rightButton"));
}

TEST_F(MainWindowKeyboard, EnterF1AndArrowsDoNothing) {
    widget("upButton")->setFocus();
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_F1, Qt::Key_Up, Qt::Key_Down,
                              Qt::Key_Left, Qt::Key_Right}) {
        QTest::keyClick(focused(), key);
        EXPECT_EQ(focused(), widget("upButton")) << key;
        // The inner canvas still at its design position (4, 8) shows that no key clicked the
        // focused up button, and the unchanged focus shows the arrows do not move it.
        EXPECT_EQ(number(control::innerCanvas, property::Top), 8) << key;
        EXPECT_EQ(number(control::innerCanvas, property::Left), 4) << key;
    }
    EXPECT_NE(window(), nullptr);
}

struct EscCase {
    const char* focus;
    Qt::KeyboardModifiers modifiers;
    bool closes;
};

// Built on MainWindowKeyboard so that the window is active before Escape is sent.
class EscapeKey : public MainWindowKeyboard, public ::testing::WithParamInterface<EscCase> {};

TEST_P(EscapeKey, ClosesOnlyWithoutModifiers) {
    const EscCase& c = GetParam();
    // QPointer turns null once the window is deleted, so a close is seen as the window's deletion.
    QPointer<QWidget> mainWindow = window();
    widget(c.focus)->setFocus();
    QTest::keyClick(focused(), Qt::Key_Escape, c.modifiers);
    // Objects removed with deleteLater are deleted only when their DeferredDelete events are
    // handled; sending them here makes the deletion visible with no event loop running.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(mainWindow.isNull(), c.closes);
}

// Escape alone closes from any of three focused buttons; with Control, Shift or Alt held it does
// not.
INSTANTIATE_TEST_SUITE_P(Table, EscapeKey,
                         ::testing::Values(EscCase{"savePictureButton", Qt::NoModifier, true},
                                           EscCase{"upButton", Qt::NoModifier, true},
                                           EscCase{"rightButton", Qt::NoModifier, true},
                                           EscCase{"openPictureButton", Qt::ControlModifier, false},
                                           EscCase{"openPictureButton", Qt::ShiftModifier, false},
                                           EscCase{"openPictureButton", Qt::AltModifier, false}));

} // namespace
} // namespace kelmora
