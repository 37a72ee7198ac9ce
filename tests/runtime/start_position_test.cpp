// SPDX-License-Identifier: MIT
// A window's start position as its design gives it: minimised or maximised when shown.
#include "runtime/runtime.h"
#include "runtime/runtime_state.h"
#include "runtime/start_place.h"
#include "tests/support/child_process.h"
#include "tests/support/window_design_text.h"
#include "ui/main_window.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

namespace kelmora {
namespace {

struct StartCase {
    int position;
    int borderStyle; // a window is only maximised with a frame that can be resized
    Qt::WindowState state;
};

class StartPosition : public ::testing::TestWithParam<StartCase> {
protected:
    void TearDown() override {
        if (LoadedWindow* loaded = loadedWindow(MainWindow)) {
            loaded->widget->close();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST_P(StartPosition, ShowsTheWindowInTheDesignedState) {
    testing::sharedApplication();
    testing::answerFatalBoxExpecting("");
    const QByteArray design = testing::designWith(
        testing::designWith("\"StartPosition\": 1",
                            "\"StartPosition\": " + QByteArray::number(GetParam().position)),
        "\"BorderStyle\": 2", "\"BorderStyle\": " + QByteArray::number(GetParam().borderStyle));
    QTemporaryDir folder;
    QFile file(QDir(folder.path()).filePath("main_window.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(design);
    file.close();

    static std::string designFolder;
    designFolder = folder.path().toStdString();
    runtimeState().program = {.handlers = mainWindowHandlers(), .designFolder = designFolder};
    InitializeRuntime();
    LoadWindow(MainWindow);
    QWidget* window = loadedWindow(MainWindow)->widget;
    EXPECT_TRUE(window->windowState().testFlag(GetParam().state)) << window->windowState();
}

INSTANTIATE_TEST_SUITE_P(Designed, StartPosition,
                         ::testing::Values(StartCase{2, 2, Qt::WindowMinimized},
                                           StartCase{3, 1, Qt::WindowMaximized}));

// Centred in the primary screen's available area, which need not start at 0, 0.
TEST(CentredStart, LiesInTheMiddleOfTheAvailableAreaWhereverItIs) {
    const QSize window(236, 287);
    struct Case {
        QRect area;
        QPoint place;
    };
    for (const Case& c : {
             Case{{0, 0, 1024, 768}, {394, 240}},
             Case{{0, 32, 1024, 736}, {394, 256}},       // a panel above
             Case{{1920, 0, 1280, 1024}, {2442, 368}},   // primary right of another screen
             Case{{-1280, 200, 1280, 800}, {-758, 456}}, // left of and below the origin
             Case{{0, 0, 200, 200}, {-18, -43}},         // smaller than the window: truncated
         }) {
        EXPECT_EQ(centredIn(c.area, window), c.place) << c.area.x() << "," << c.area.y();
    }
}

} // namespace
} // namespace kelmora
