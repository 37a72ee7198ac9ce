// SPDX-License-Identifier: MIT
// The custom-drawn look: switched on by onWindowCreated before the window is seen, its colour
// schemes, hot tracking, the dialogs, what it leaves alone, and switching it off.
#include "tests/support/child_process.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/modal_script.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyleFactory>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <algorithm>
#include <thread>
#include <vector>

// This is in the global namespace, beside QColor, so that gtest finds it and prints colours in
// failure messages as rgb triples.
void PrintTo(const QColor& colour, std::ostream* out) {
    *out << "rgb(" << colour.red() << ", " << colour.green() << ", " << colour.blue() << ")";
}

namespace kelmora {
namespace {

using testing::ModalScript;

// The outline that colour scheme 2 gives a push button. The fixture's look is expected to show it.
const QColor kSchemeTwoOutline(55, 98, 6);
// The group box frame colour, which every scheme tested is expected to share.
const QColor kGroupBoxFrame(191, 184, 191);

// The middle of a push button's top edge: its outline.
QColor outlineOf(const QImage& button) {
    // For a 90 × 30 button this is the pixel at (45, 0).
    return button.pixelColor(button.width() / 2, 0);
}

// A point on a group box's left edge, below its caption.
QColor frameOf(const QImage& groupBox) {
    // For a group box 200 pixels high this is the pixel at (0, 100).
    return groupBox.pixelColor(0, groupBox.height() / 2);
}

// These are object names of the main window's push buttons. The probe and the scheme test sample
// each one's outline in this order.
const char* const kButtons[] = {"upButton",    "downButton",        "leftButton",
                                "rightButton", "openPictureButton", "savePictureButton"};

class VisualStyle : public testing::MainWindowTest {};

// What the buttons and group boxes showed when onWindowCreated had just run.
struct FirstLook {
    // Each vector holds one entry per name, in the order of kButtons or of the two group boxes.
    bool windowWasHidden = false;
    std::vector<QColor> buttonOutlinesBefore;
    std::vector<QColor> buttonOutlines;
    std::vector<QColor> groupBoxFrames;
};

// The probe writes into firstLook; the test reads it after loadMainWindow returns.
class VisualStyleAtStart : public testing::MainWindowTest {
protected:
    // The test loads the window itself, with the created event observed.
    void SetUp() override {}

    // Bound in place of onWindowCreated: looks before and after the real handler runs.
    static void probeWindowCreated() {
        // This is recorded before the real handler runs, to show that the look is applied while
        // the window is still hidden.
        firstLook.windowWasHidden = !window()->isVisible();
        for (const char* name : kButtons) {
            firstLook.buttonOutlinesBefore.push_back(outlineOf(grab(name)));
        }
        // The real handler runs between the two samplings, so any change in outline is its doing.
        onWindowCreated();
        for (const char* name : kButtons) {
            firstLook.buttonOutlines.push_back(outlineOf(grab(name)));
        }
        for (const char* name : {"displayGroup", "operationsGroup"}) {
            firstLook.groupBoxFrames.push_back(frameOf(grab(name)));
        }
    }

    // This is static for the same reason as the probe: it is bound as a plain routine and has no
    // instance.
    static inline FirstLook firstLook;
};

TEST_F(VisualStyleAtStart, ButtonsAndGroupBoxesShowSchemeTwoBeforeTheWindowIsFirstShown) {
    testing::sharedApplication();
    // Switching the look off first makes buttonOutlinesBefore show the plain outline. If an
    // earlier test had left scheme two on, the before-and-after comparison would prove nothing.
    EnableVisualStyle(0); // an earlier test of this process may have left it on
    // The handler table is copied, and only the copy's onWindowCreated entry is pointed at the
    // probe.
    static std::vector<HandlerBinding> handlers(mainWindowHandlers().begin(),
                                                mainWindowHandlers().end());
    for (HandlerBinding& binding : handlers) {
        if (binding.name == "onWindowCreated") {
            binding.routine = probeWindowCreated;
        }
    }
    loadMainWindow(handlers);

    EXPECT_TRUE(firstLook.windowWasHidden);
    for (std::size_t i = 0; i < std::size(kButtons); ++i) {
        // Each button must change exactly at the handler: it lacks the scheme-two outline before
        // it and has it after.
        EXPECT_NE(firstLook.buttonOutlinesBefore[i], kSchemeTwoOutline) << kButtons[i];
        EXPECT_EQ(firstLook.buttonOutlines[i], kSchemeTwoOutline) << kButtons[i];
    }
    for (const QColor& frame : firstLook.groupBoxFrames) {
        EXPECT_EQ(frame, kGroupBoxFrame);
    }
}

struct SchemeOutline {
    int scheme;
    QColor outline;
};

class VisualStyleScheme : public testing::MainWindowTest,
                          public ::testing::WithParamInterface<SchemeOutline> {};

TEST_P(VisualStyleScheme, ButtonsShowTheSchemesOutlineAndGroupBoxesTheSharedFrame) {
    // A call with a scheme from 1 to 3 returns 1 when it switches the look on. Schemes 1 and 3
    // differ only by one step of blue, so the check pins the exact colour.
    EXPECT_EQ(EnableVisualStyle(GetParam().scheme), 1);
    for (const char* name : kButtons) {
        EXPECT_EQ(outlineOf(grab(name)), GetParam().outline) << name;
    }
    EXPECT_EQ(frameOf(grab("operationsGroup")), kGroupBoxFrame);
}

INSTANTIATE_TEST_SUITE_P(Table, VisualStyleScheme,
                         ::testing::Values(SchemeOutline{1, QColor(0, 60, 115)},
                                           SchemeOutline{2, QColor(55, 98, 6)},
                                           SchemeOutline{3, QColor(0, 60, 116)}),
                         [](const auto& info) {
                             // This names the instances Scheme1 to Scheme3.
                             return "Scheme" + std::to_string(info.param.scheme);
                         });

// Counts the paint events a widget receives: the repaints that hot tracking asks for.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    // The filter returns false, so each paint still reaches the button after it is counted.
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

// Buttons that the base style lays out differently: the look paints their face only.
struct ButtonKind {
    const char* name;
    void (*dress)(QPushButton& button);
    bool faceAtRest; // false where the base style shows no face until the button is pressed
};

class VisualStyleButtonKind : public testing::MainWindowTest,
                              public ::testing::WithParamInterface<ButtonKind> {};

TEST_P(VisualStyleButtonKind, TheLookPaintsTheFaceAndTheBaseStyleTheRest) {
    // Two buttons sit side by side: the plain one at x 0 is the base style's reference, and the
    // dressed one at x 100 gets the kind's change. Each is 90 × 30.
    QWidget host;
    host.resize(200, 40);
    QPushButton plain(QStringLiteral("Go"), &host);
    QPushButton dressed(QStringLiteral("Go"), &host);
    for (QPushButton* button : {&plain, &dressed}) {
        button->setGeometry(button == &plain ? 0 : 100, 5, 90, 30);
    }
    GetParam().dress(dressed);

    const QImage atRest = dressed.grab().toImage();
    // The outline at rest is the scheme-two outline only for kinds whose face shows at rest. The
    // flat kind shows no outline until it is pressed.
    EXPECT_EQ(outlineOf(atRest) == kSchemeTwoOutline, GetParam().faceAtRest);
    // The images must still differ: the icon, the menu arrow or the flat frame is drawn by the
    // base style.
    EXPECT_NE(atRest, plain.grab().toImage()) << "the base style's part of the button is drawn";
    // Pressed, every kind shows the face, the flat one included.
    dressed.setDown(true);
    EXPECT_EQ(outlineOf(dressed.grab().toImage()), kSchemeTwoOutline);
}

INSTANTIATE_TEST_SUITE_P(
    Table, VisualStyleButtonKind,
    ::testing::Values(ButtonKind{"Picture",
                                 [](QPushButton& button) {
                                     QPixmap square(16, 16);
                                     square.fill(Qt::red);
                                     button.setIcon(QIcon(square));
                                 },
                                 true},
                      ButtonKind{"Menu",
                                 [](QPushButton& button) {
                                     // The menu's parent is the button, so it is deleted with the
                                     // button.
                                     button.setMenu(new QMenu(&button)); // owned by the button
                                 },
                                 true},
                      ButtonKind{"Flat", [](QPushButton& button) { button.setFlat(true); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VisualStyle, HoverRepaintsTheFaceAndLeavingRestoresIt) {
    QWidget* button = widget("openPictureButton");
    // Hover events need the window really on screen, so the test waits for it to be exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
    const QImage resting = grab("openPictureButton");
    // The counter is installed only after the resting image is taken, so the paints it counts come
    // after that grab.
    PaintCounter counter(button);

    QTest::mouseMove(button, button->rect().center());
    // This spins the event loop until hovering has made the button repaint, or until qWaitFor's
    // timeout.
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter.paints > 0; }));
    EXPECT_TRUE(button->underMouse());
    const QImage hot = grab("openPictureButton");
    EXPECT_NE(hot, resting);
    EXPECT_EQ(outlineOf(hot), kSchemeTwoOutline);

    // The count is reset, so the next wait sees only the repaint caused by leaving.
    counter.paints = 0;
    QWidget* elsewhere = widget("operationsGroup");
    // The point lies 120 pixels down the operations group, away from the button.
    QTest::mouseMove(elsewhere, QPoint(elsewhere->width() / 2, 120));
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter.paints > 0; }));
    EXPECT_FALSE(button->underMouse());
    // Leaving must bring back exactly the resting pixels, not just a similar colour.
    EXPECT_EQ(grab("openPictureButton"), resting);
}

TEST_F(VisualStyle, OpenAndSaveDialogsShowTheSameButtonLook) {
    const QColor face = buttonFace();
    // A disabled button's outline is the face colour darkened by 32 in each channel: a face of
    // (240, 240, 240) gives (208, 208, 208).
    const QColor disabledOutline(face.red() - 32, face.green() - 32, face.blue() - 32);
    for (const ControlId dialog : {control::openDialog, control::saveDialog}) {
        int buttons = 0;
        // The script runs while the dialog is shown modally. It checks every visible push button
        // and then cancels, which is why ShowFileDialog returns false.
        ModalScript script({[&](QWidget* modal, ModalScript& self) {
            for (QPushButton* button : modal->findChildren<QPushButton*>()) {
                if (button->isVisible()) {
                    ++buttons;
                    EXPECT_EQ(outlineOf(button->grab().toImage()),
                              button->isEnabled() ? kSchemeTwoOutline : disabledOutline)
                        << button->text().toStdString();
                }
            }
            ModalScript::cancel()(modal, self);
        }});
        EXPECT_FALSE(ShowFileDialog(MainWindow, dialog));
        // At least two buttons must be checked, so the test cannot pass on a dialog with no
        // buttons found.
        EXPECT_GE(buttons, 2) << "the dialog's accept and cancel buttons";
    }
}

// A file dialog is built anew for each showing. Its icons must be those of the last showing: new
// ones would add their scaled pixmaps to QPixmapCache again at every showing.
TEST_F(VisualStyle, EachShowingOfAFileDialogHasTheIconsOfTheLast) {
    std::vector<std::vector<qint64>> showings;
    // The dialogs open, save and then open again, so the third showing is compared with two
    // earlier ones of both kinds.
    for (const ControlId dialog : {control::openDialog, control::saveDialog, control::openDialog}) {
        ModalScript script({[&](QWidget* modal, ModalScript& self) {
            std::vector<qint64> icons;
            for (const QToolButton* button : modal->findChildren<QToolButton*>()) {
                if (!button->icon().isNull()) {
                    // A pixmap's cacheKey identifies its data. Equal keys across showings mean
                    // that the same icons were reused rather than made anew.
                    icons.push_back(button->icon().cacheKey());
                }
            }
            showings.push_back(icons);
            ModalScript::cancel()(modal, self);
        }});
        EXPECT_FALSE(ShowFileDialog(MainWindow, dialog));
    }
    ASSERT_EQ(showings.size(), 3u);
    // At least four icons are required, so the equality checks below cannot pass on empty lists.
    EXPECT_GE(showings[0].size(), 4u) << "back, forward, parent folder, new folder, the views";
    EXPECT_EQ(showings[1], showings[0]);
    EXPECT_EQ(showings[2], showings[0]);
}

// The same for the blank picture of the name column's header, which Qt's model makes anew at
// every paint.
TEST_F(VisualStyle, EachShowingOfAFileDialogHasTheHeaderPictureOfTheLast) {
    std::vector<qint64> pictures;
    for (const ControlId dialog : {control::openDialog, control::saveDialog}) {
        ModalScript script({[&](QWidget* modal, ModalScript& self) {
            // The header data is read twice per showing, standing for two paints, because the
            // model makes the decoration anew on each request.
            for (int paint = 0; paint < 2; ++paint) {
                const QTreeView* details = modal->findChild<QTreeView*>();
                const QVariant decoration =
                    details != nullptr
                        ? details->model()->headerData(0, Qt::Horizontal, Qt::DecorationRole)
                        : QVariant();
                // If no tree view is found, the empty QVariant fails this type check instead of
                // dereferencing a null view.
                EXPECT_EQ(decoration.typeId(), QMetaType::QPixmap);
                pictures.push_back(decoration.value<QPixmap>().cacheKey());
            }
            ModalScript::cancel()(modal, self);
        }});
        EXPECT_FALSE(ShowFileDialog(MainWindow, dialog));
    }
    ASSERT_EQ(pictures.size(), 4u);
    // Two reads per showing over two showings give four keys, and all of them must be the same
    // picture.
    EXPECT_EQ(std::count(pictures.begin(), pictures.end(), pictures.front()), 4);
}

TEST_F(VisualStyle, CanvasesAndPictureBoxesDrawExactlyAsWithoutTheLook) {
    // These widgets draw their own content. The images taken with the look on must equal those
    // taken after it is switched off.
    const char* const unstyled[] = {"outerCanvas", "innerCanvas", "pictureBox1", "pictureBox2"};
    std::vector<QImage> withLook;
    for (const char* name : unstyled) {
        withLook.push_back(grab(name));
    }
    // The result is nonzero because the fixture has the look on. Switching off when it is already
    // off returns 0, as the next test shows.
    ASSERT_NE(EnableVisualStyle(0), 0);
    for (std::size_t i = 0; i < std::size(unstyled); ++i) {
        EXPECT_EQ(grab(unstyled[i]), withLook[i]) << unstyled[i];
    }
}

TEST_F(VisualStyle, SwitchingOffRestoresThePreviousStyleAndNormalDrawing) {
    ASSERT_NE(EnableVisualStyle(0), 0);
    QStyle* normalStyle = QApplication::style();
    const QImage normalButton = grab("savePictureButton");
    const QImage normalGroup = grab("displayGroup");

    // After switching off, scheme 2 can be switched on again, and it changes both the application
    // style and the pixels.
    EXPECT_EQ(EnableVisualStyle(2), 1);
    EXPECT_NE(QApplication::style(), normalStyle);
    EXPECT_NE(grab("savePictureButton"), normalButton);
    EXPECT_NE(grab("displayGroup"), normalGroup);

    // Switching off brings back the same style object and identical drawing.
    EXPECT_NE(EnableVisualStyle(0), 0);
    EXPECT_EQ(QApplication::style(), normalStyle);
    EXPECT_EQ(grab("savePictureButton"), normalButton);
    EXPECT_EQ(grab("displayGroup"), normalGroup);
    // With the look already off, switching off again reports 0.
    EXPECT_EQ(EnableVisualStyle(0), 0);
    EXPECT_EQ(EnableVisualStyle(7), 0) << "any value but 1 to 3 switches off";
}

// Sets the application's style for one test and gives the tests after it Fusion again.
class ApplicationStyle {
public:
    explicit ApplicationStyle(const char* name) {
        // The style set here is the one the look later sits on.
        QApplication::setStyle(QStyleFactory::create(QString::fromLatin1(name)));
    }
    ~ApplicationStyle() {
        // The look is switched off before Fusion is set. Switching off restores the style saved
        // when the look went on, so leaving it on would let a later switch-off bring the Windows
        // style back.
        EnableVisualStyle(0);
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    }
    ApplicationStyle(const ApplicationStyle&) = delete;
    ApplicationStyle& operator=(const ApplicationStyle&) = delete;
};

TEST_F(VisualStyle, OverAnotherStyleOnlyTheLooksControlsChangeThroughOnAndOffCycles) {
    // The look is switched off before the Windows style is set, so that the style it saves when
    // switched on is Windows.
    ASSERT_NE(EnableVisualStyle(0), 0);
    const ApplicationStyle windows("Windows");
    QStyle* normalStyle = QApplication::style();
    ASSERT_EQ(normalStyle->name(), QStringLiteral("windows"));

    // Controls that the look leaves alone, as in a file dialog: a list and its scroll bar.
    QStandardItemModel model(20, 2);
    for (int row = 0; row < model.rowCount(); ++row) {
        model.setData(model.index(row, 0), QStringLiteral("item %1").arg(row));
    }
    QTreeView view;
    view.setModel(&model);
    view.resize(160, 120);
    // Row 2 is made current, so the selection highlight is part of the compared image.
    view.setCurrentIndex(model.index(2, 0));
    QScrollBar bar(Qt::Vertical);
    bar.setRange(0, 50);
    bar.resize(16, 120);
    const QImage normalView = view.grab().toImage();
    const QImage normalBar = bar.grab().toImage();
    const QImage normalButton = grab("savePictureButton");

    // Three on and off cycles show that repeated switching changes nothing in the controls the
    // look leaves alone.
    for (int cycle = 0; cycle < 3; ++cycle) {
        ASSERT_EQ(EnableVisualStyle(2), 1) << "cycle " << cycle;
        EXPECT_NE(QApplication::style(), normalStyle);
        EXPECT_EQ(outlineOf(grab("savePictureButton")), kSchemeTwoOutline);
        EXPECT_EQ(view.grab().toImage(), normalView) << "cycle " << cycle;
        EXPECT_EQ(bar.grab().toImage(), normalBar) << "cycle " << cycle;

        ASSERT_EQ(EnableVisualStyle(0), 1);
        EXPECT_EQ(QApplication::style(), normalStyle);
        EXPECT_EQ(grab("savePictureButton"), normalButton) << "cycle " << cycle;
        EXPECT_EQ(view.grab().toImage(), normalView) << "cycle " << cycle;
        EXPECT_EQ(bar.grab().toImage(), normalBar) << "cycle " << cycle;
    }
}

TEST_F(VisualStyle, OtherThreadsCannotSwitchTheLook) {
    QStyle* before = QApplication::style();
    int onResult = -1;
    int offResult = -1;
    // Both calls come from a thread other than the application's and must each return 0.
    std::thread other([&] {
        onResult = EnableVisualStyle(1);
        offResult = EnableVisualStyle(0);
    });
    other.join();
    EXPECT_EQ(onResult, 0);
    EXPECT_EQ(offResult, 0);
    EXPECT_EQ(QApplication::style(), before);
    // The scheme-two outline shows that the look the fixture switched on is still in place.
    EXPECT_EQ(outlineOf(grab("savePictureButton")), kSchemeTwoOutline);
}

TEST_F(VisualStyle, DisabledButtonHasTheFaceThirtyTwoStepsDarkerAsOutline) {
    WriteProperty(MainWindow, control::openPictureButton, property::Disabled, kWholeValue, 1, 0);
    const QImage button = grab("openPictureButton");
    const QColor face = buttonFace();
    EXPECT_EQ(outlineOf(button), QColor(face.red() - 32, face.green() - 32, face.blue() - 32));
    // Two pixels in from the left at mid-height lies inside the outline, where the disabled face
    // must show this fixed colour.
    EXPECT_EQ(button.pixelColor(2, button.height() / 2), QColor(245, 244, 234));
}

} // namespace
} // namespace kelmora
