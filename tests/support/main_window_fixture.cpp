// SPDX-License-Identifier: MIT
#include "tests/support/main_window_fixture.h"

#include "runtime/runtime_state.h"
#include "tests/support/child_process.h"

#include <QApplication>

namespace kelmora::testing {

// Each test starts with MainWindow bound to the handlers from mainWindowHandlers().
void MainWindowTest::SetUp() {
    loadMainWindow(mainWindowHandlers());
}

// The application must exist before the run time starts, and the handler bindings must be stored
// in runtimeState before InitializeRuntime, which LoadWindow then relies on. The "threadsafe"
// death-test style re-runs the test binary for each death test.
void MainWindowTest::loadMainWindow(std::span<const HandlerBinding> handlers) {
    sharedApplication();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // An unexpected fatal error fails the test at once instead of waiting on its box.
    answerFatalBoxExpecting("");
    runtimeState().program = {.handlers = handlers};
    InitializeRuntime();
    LoadWindow(MainWindow);
}

// After the window closes, deferred deletions are flushed so that widgets queued with deleteLater
// are gone before the next test starts.
void MainWindowTest::TearDown() {
    if (LoadedWindow* loaded = loadedWindow(MainWindow)) {
        loaded->widget->close();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Null when MainWindow is not loaded.
QWidget* MainWindowTest::window() {
    LoadedWindow* loaded = loadedWindow(MainWindow);
    return loaded != nullptr ? loaded->widget.data() : nullptr;
}

// Searches all descendants of the window for a widget with this object name.
QWidget* MainWindowTest::widget(const char* name) {
    return window()->findChild<QWidget*>(name);
}

QImage MainWindowTest::grab(const char* name) {
    return widget(name)->grab().toImage();
}

std::int32_t MainWindowTest::number(ControlId control, int property) {
    // std::get throws bad_variant_access if the property's value is not an int32_t.
    return std::get<std::int32_t>(ReadProperty(MainWindow, control, property, kWholeValue));
}

void MainWindowTest::writePicture(ControlId canvas, const std::vector<std::uint8_t>& bytes) {
    ByteBlock block = MakeByteBlock(bytes);
    WriteProperty(MainWindow, canvas, canvas::BackgroundPicture, kWholeValue, block, 0);
    // The block is released straight after the write.
    ReleaseValue(block);
}

QColor MainWindowTest::buttonFace() {
    return widget("innerCanvas")->palette().color(QPalette::Button);
}

} // namespace kelmora::testing
