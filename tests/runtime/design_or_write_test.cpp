// SPDX-License-Identifier: MIT
// A value a window's design gives and the same value written once the window is loaded take one
// path to the widgets: the two windows end up alike.
#include "runtime/runtime.h"
#include "runtime/runtime_state.h"
#include "runtime/window_design.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/window_design_text.h"
#include "ui/main_window.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QGroupBox>
#include <QStringList>
#include <gtest/gtest.h>

namespace kelmora {
namespace {

// One property set two ways: from and to rewrite the design's text, written is what WriteProperty
// gets, and control with property names what is read back.
struct DesignOrWriteCase {
    const char* name;
    ControlId control;
    int property;
    // The design's text for the value, in place of the shipped one.
    const char* from;
    const char* to;
    PropertyValue written;
};

// Lets googletest print a case by its name.
void PrintTo(const DesignOrWriteCase& c, std::ostream* out) {
    *out << c.name;
}

// Closes MainWindow and loads it again from this design.
void reloadFrom(const QByteArray& text) {
    // Needs MainWindow loaded; delivering the deferred delete destroys the widget, and the null
    // check confirms the runtime dropped the window before it is loaded again.
    loadedWindow(MainWindow)->widget->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(loadedWindow(MainWindow), nullptr);
    auto design = parseWindowDesign(text, mainWindowHandlers());
    ASSERT_TRUE(design.ready()) << design.reason();
    // Replaces every design with just this one, which LoadWindow then builds from.
    runtimeState().designs = {std::move(*design)};
    LoadWindow(MainWindow);
}

class DesignOrWrite : public testing::MainWindowTest,
                      public ::testing::WithParamInterface<DesignOrWriteCase> {
protected:
    // What can be seen of the window and each of its widgets, a line each.
    static QStringList widgetState() {
        // The window first, then its descendants in findChildren order; the lists are compared
        // line by line, so order matters.
        QList<QWidget*> widgets{window()};
        widgets += window()->findChildren<QWidget*>();
        QStringList lines;
        for (const QWidget* w : widgets) {
            // The caption comes from the button's text or the group box's title, and otherwise
            // from the window title.
            QString text = w->windowTitle();
            if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
                text = button->text();
            } else if (const auto* box = qobject_cast<const QGroupBox*>(w)) {
                text = box->title();
            }
            // A top-level window's place includes its frame; a child's is relative to its parent.
            // isHidden records an explicit hide, isVisible whether it is actually on screen.
            const QRect place = w->isWindow() ? w->frameGeometry() : w->geometry();
            lines << QStringLiteral("%1 place %2,%3 size %4x%5 min %6x%7 max %8x%9 %10 %11 \"%12\"")
                         .arg(w->objectName())
                         .arg(place.x())
                         .arg(place.y())
                         .arg(w->width())
                         .arg(w->height())
                         .arg(w->minimumWidth())
                         .arg(w->minimumHeight())
                         .arg(w->maximumWidth())
                         .arg(w->maximumHeight())
                         .arg(w->isHidden() ? "hidden" : "shown")
                         .arg(w->isVisible() ? "visible" : "unseen")
                         .arg(text);
        }
        return lines;
    }

    static QByteArray readBack() {
        // Numbers come back as decimal text; a null Text reads as empty and is still released
        // after copying.
        const PropertyValue value =
            ReadProperty(MainWindow, GetParam().control, GetParam().property, kWholeValue);
        if (const auto* word = std::get_if<std::int32_t>(&value)) {
            return QByteArray::number(*word);
        }
        const Text text = std::get<Text>(value);
        QByteArray bytes(text != nullptr ? text : "");
        ReleaseValue(text);
        return bytes;
    }
};

TEST_P(DesignOrWrite, EndInTheSameWidgetState) {
    const DesignOrWriteCase& c = GetParam();
    // Captures widgets, pixels and the read-back value under the changed design, then writes the
    // same value into the shipped design and requires all three to match.
    ASSERT_NO_FATAL_FAILURE(reloadFrom(testing::designWith(c.from, c.to)));
    const QStringList designed = widgetState();
    const QImage designedLook = window()->grab().toImage();
    const QByteArray designedValue = readBack();

    ASSERT_NO_FATAL_FAILURE(reloadFrom(testing::shippedDesign()));
    // Guards against a case whose text the shipped design already has, which would prove nothing.
    ASSERT_NE(widgetState(), designed) << "the shipped design has the value already";
    WriteProperty(MainWindow, c.control, c.property, kWholeValue, c.written, 0);
    EXPECT_EQ(widgetState(), designed);
    EXPECT_EQ(window()->grab().toImage(), designedLook);
    EXPECT_EQ(readBack(), designedValue);
}

// The up button's place and size in the design, unique in it.
constexpr const char* kUpButton = "\"place\": [27, 24], \"size\": [11, 17]";

// Each place or size case changes one number of the fragment: Left 27→30, Top 24→40, Width 11→20,
// Height 17→30; the window cases change clientSize 230→250 and 262→240.
INSTANTIATE_TEST_SUITE_P(
    Table, DesignOrWrite,
    ::testing::Values(
        DesignOrWriteCase{"Left", control::upButton, property::Left, kUpButton,
                          "\"place\": [30, 24], \"size\": [11, 17]", 30},
        DesignOrWriteCase{"Top", control::upButton, property::Top, kUpButton,
                          "\"place\": [27, 40], \"size\": [11, 17]", 40},
        DesignOrWriteCase{"Width", control::upButton, property::Width, kUpButton,
                          "\"place\": [27, 24], \"size\": [20, 17]", 20},
        DesignOrWriteCase{"Height", control::upButton, property::Height, kUpButton,
                          "\"place\": [27, 24], \"size\": [11, 30]", 30},
        DesignOrWriteCase{"Visible", control::upButton, property::Visible, kUpButton,
                          "\"visible\": false, \"place\": [27, 24], \"size\": [11, 17]", 0},
        DesignOrWriteCase{"ButtonCaption", control::upButton, button::Caption, "\"text\": \"↑\"",
                          "\"text\": \"上\"", Text{"上"}},
        DesignOrWriteCase{"GroupBoxCaption", control::operationsGroup, groupBox::Caption,
                          "\"text\": \"操作\"", "\"text\": \"动作\"", Text{"动作"}},
        DesignOrWriteCase{"WindowCaption", MainWindow, form::Caption, "\"text\": \"Kelmora\"",
                          "\"text\": \"Kelmora 2\"", Text{"Kelmora 2"}},
        DesignOrWriteCase{"WindowWidth", MainWindow, property::Width, "\"clientSize\": [230, 262]",
                          "\"clientSize\": [250, 262]", 250},
        DesignOrWriteCase{"WindowHeight", MainWindow, property::Height,
                          "\"clientSize\": [230, 262]", "\"clientSize\": [230, 240]", 240}),
    [](const auto& info) { return std::string(info.param.name); });

using DialogVisibility = testing::MainWindowTest;

// A common dialog has no visual presence: designed or written visible, it keeps the value and
// shows nothing.
TEST_F(DialogVisibility, IsKeptButNeverShown) {
    // Designed visible, the save dialog reads back 1 yet stays hidden; written visible, the open
    // dialog does the same.
    ASSERT_NO_FATAL_FAILURE(reloadFrom(
        testing::designWith("[16, 16], \"visible\": false", "[16, 16], \"visible\": true")));
    EXPECT_EQ(number(control::saveDialog, property::Visible), 1);
    EXPECT_TRUE(widget("saveDialog")->isHidden());

    WriteProperty(MainWindow, control::openDialog, property::Visible, kWholeValue, 1, 0);
    EXPECT_EQ(number(control::openDialog, property::Visible), 1);
    EXPECT_TRUE(widget("openDialog")->isHidden());
}

} // namespace
} // namespace kelmora
