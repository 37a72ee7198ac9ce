// SPDX-License-Identifier: MIT
// The program's life run for real in child processes: start, the window, the loop, the end.
#include "app/program.h"
#include "runtime/heap.h"
#include "runtime/runtime_state.h"
#include "tests/support/child_process.h"
#include "ui/main_window.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <vector>

namespace kelmora {
namespace {

class Lifecycle : public ::testing::Test {
protected:
    // The child re-runs this binary up to this test alone, so the globals below start at their
    // initial values in each child.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

QWidget* mainWindowWidget() {
    // This searches by object name. It returns nullptr both before the window is built and after
    // it is gone, which recordingRelease relies on.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("MainWindow")) {
            return widget;
        }
    }
    return nullptr;
}

// What the child observes, printed at the end for the parent to match.
struct Observations {
    int createdCalls = 0;
    bool hiddenWhenCreated = false;
    bool controlsExistedWhenCreated = false;
    bool shownAfterLoad = false;
    int snapshotReleases = 0;
    // The value stays -1 unless the watched snapshot is released; 0 means the main window no
    // longer existed at that moment.
    int windowsAtRelease = -1;
};
Observations g_seen;
// This holds the snapshot's address so that recordingRelease counts only that block and not any
// other release.
const void* g_watchedSnapshot = nullptr;

void recordingCreatedHandler() {
    ++g_seen.createdCalls;
    QWidget* window = mainWindowWidget();
    // This is true only if the window already exists and is not yet visible, so the handler must
    // run after construction and before show.
    g_seen.hiddenWhenCreated = window != nullptr && !window->isVisible();
    // Both named children must exist, which shows the controls were built before the created
    // handler ran.
    g_seen.controlsExistedWhenCreated =
        window != nullptr && window->findChild<QWidget*>("savePictureButton") != nullptr &&
        window->findChild<QWidget*>("innerCanvas") != nullptr;
}

void recordingRelease(void* storage) {
    // Only the watched block is counted. Every release, counted or not, still goes to std::free,
    // so memory handling stays as usual.
    if (storage == g_watchedSnapshot) {
        ++g_seen.snapshotReleases;
        g_seen.windowsAtRelease = mainWindowWidget() == nullptr ? 0 : 1;
    }
    std::free(storage);
}

// The real handler table, with the created handler replaced by one that records.
std::vector<HandlerBinding> recordingHandlers() {
    // The real table is copied, and only the binding named onWindowCreated is redirected. If no
    // binding has that name, createdCalls stays 0 and the test fails.
    std::vector<HandlerBinding> handlers(mainWindowHandlers().begin(), mainWindowHandlers().end());
    for (HandlerBinding& binding : handlers) {
        if (binding.name == "onWindowCreated") {
            binding.routine = &recordingCreatedHandler;
        }
    }
    return handlers;
}

void runUntilTheWindowIsClosed() {
    auto app = testing::makeChildApplication();
    testing::failAfterMilliseconds(20000);
    const std::vector<HandlerBinding> handlers = recordingHandlers();
    // The release routine is swapped before MakeByteBlock, so the snapshot's eventual release goes
    // through recordingRelease.
    heap::replace({&std::malloc, &recordingRelease});
    const std::uint8_t bytes[] = {1, 2, 3};
    g_snapshot = MakeByteBlock(bytes);
    g_watchedSnapshot = g_snapshot;

    // Close the window the way its close button does, once it is on screen.
    auto* closer = new QTimer(app.get());
    // The timer polls every 5 ms until the window is visible, then stops before closing, so the
    // close happens once.
    QObject::connect(closer, &QTimer::timeout, [closer] {
        if (QWidget* window = mainWindowWidget(); window != nullptr && window->isVisible()) {
            g_seen.shownAfterLoad = true;
            closer->stop();
            window->close();
        }
    });
    closer->start(5);

    const int code = RunProgram(&programStart, {.handlers = handlers});
    // The parent can only see stderr and the status, so every observation is printed as one line
    // for EXPECT_EXIT to match.
    std::fprintf(stderr,
                 "code=%d created=%d hidden=%d controls=%d shown=%d releases=%d windows=%d "
                 "snapshot-cleared=%d\n",
                 code, g_seen.createdCalls, g_seen.hiddenWhenCreated,
                 g_seen.controlsExistedWhenCreated, g_seen.shownAfterLoad, g_seen.snapshotReleases,
                 g_seen.windowsAtRelease, g_snapshot == nullptr);
    std::exit(code);
}

TEST_F(Lifecycle, CreatedBeforeShownThenClosingEndsWithZeroAndOneReleaseAfterTheWindow) {
    // These values check that the created handler ran once and saw a hidden window with its
    // controls. The window was then shown and closed with status 0, and the snapshot was released
    // once, after the window was gone, with g_snapshot left null.
    EXPECT_EXIT(runUntilTheWindowIsClosed(), ::testing::ExitedWithCode(0),
                "code=0 created=1 hidden=1 controls=1 shown=1 releases=1 windows=0 "
                "snapshot-cleared=1");
}

void runWithNothingSaved() {
    auto app = testing::makeChildApplication();
    testing::failAfterMilliseconds(20000);
    // After 50 ms the window is closed if it exists; no snapshot is ever made in this run.
    QTimer::singleShot(50, [] {
        if (QWidget* window = mainWindowWidget()) {
            window->close();
        }
    });
    const int code = RunProgram(&programStart, {.handlers = mainWindowHandlers()});
    std::fprintf(stderr, "code=%d snapshot-empty=%d\n", code, g_snapshot == nullptr);
    std::exit(code);
}

TEST_F(Lifecycle, ClosingBeforeAnySaveReleasesNothing) {
    EXPECT_EXIT(runWithNothingSaved(), ::testing::ExitedWithCode(0), "code=0 snapshot-empty=1");
}

int startWithoutWindow() {
    InitializeRuntime();
    // No LoadWindow is called, so the loop has no window to wait on.
    RunMessageLoop(); // no window exists: must return at once
    std::fputs("loop-returned\n", stderr);
    return 0;
}

void runLoopWithoutWindow() {
    auto app = testing::makeChildApplication();
    testing::failAfterMilliseconds(5000);
    std::exit(RunProgram(&startWithoutWindow, {.handlers = mainWindowHandlers()}));
}

TEST_F(Lifecycle, MessageLoopWithoutAnyWindowReturnsAtOnce) {
    EXPECT_EXIT(runLoopWithoutWindow(), ::testing::ExitedWithCode(0), "loop-returned");
}

int startAndReportDirectory() {
    InitializeRuntime();
    // The executable's path is read from Linux's /proc/self/exe link.
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
    const bool inExecutableFolder = std::filesystem::current_path() == exe.parent_path();
    std::fprintf(stderr, "in-executable-folder=%d\n", inExecutableFolder);
    return 0;
}

void runFromAnotherDirectory() {
    auto app = testing::makeChildApplication();
    // The child starts in the temporary directory, so the check can only pass if startup moved the
    // current directory.
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::exit(RunProgram(&startAndReportDirectory, {.handlers = mainWindowHandlers()}));
}

TEST_F(Lifecycle, CurrentDirectoryBecomesTheExecutablesFolder) {
    EXPECT_EXIT(runFromAnotherDirectory(), ::testing::ExitedWithCode(0), "in-executable-folder=1");
}

} // namespace
} // namespace kelmora
