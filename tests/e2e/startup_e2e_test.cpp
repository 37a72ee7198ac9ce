// SPDX-License-Identifier: MIT
// The real executable on a real X server: started elsewhere, closed as a window manager would.
#include "tests/support/xvfb_session.h"

#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>
#include <gtest/gtest.h>

namespace kelmora {
namespace {

TEST(StartupEndToEnd, StartsInItsOwnFolderAndEndsWithZeroOnCloseRequest) {
    testing::XvfbSession x;
    ASSERT_TRUE(x.running()) << "Xvfb did not start";

    QTemporaryDir elsewhere;
    QProcess program;
    program.setWorkingDirectory(elsewhere.path());
    const QString window = x.startWithWindow(program, KELMORA_EXECUTABLE, "Kelmora");
    ASSERT_FALSE(window.isEmpty()) << "no window titled Kelmora appeared";

    const auto cwd =
        std::filesystem::read_symlink("/proc/" + std::to_string(program.processId()) + "/cwd");
    EXPECT_EQ(cwd, std::filesystem::path(KELMORA_EXECUTABLE).parent_path());

    // On a loaded machine a request sent while the program is still starting can go unanswered;
    // it is sent again until the program ends.
    EXPECT_TRUE(x.run(SEND_CLOSE_REQUEST, {window}).has_value()) << "close request not sent";
    bool ended = program.waitForFinished(3000);
    for (int attempt = 0; attempt < 4 && !ended; ++attempt) {
        x.run(SEND_CLOSE_REQUEST, {window}); // the window may be gone by now
        ended = program.waitForFinished(3000);
    }
    ASSERT_TRUE(ended) << "the program did not end";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

// Without a display the program says which one it could not open, in one line, and ends with
// the fatal-error status instead of Qt's abort.
TEST(StartupEndToEnd, WithoutADisplayItEndsWith255AndOneLineNamingIt) {
    struct Case {
        const char* display;
        const char* line;
    };
    for (const Case& c :
         {Case{nullptr, "kelmora: no display could be opened (neither DISPLAY nor WAYLAND_DISPLAY "
                        "is set)\n"},
          Case{":987", "kelmora: no display could be opened (DISPLAY=:987)\n"}}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            env.remove(name);
        }
        if (c.display != nullptr) {
            env.insert("DISPLAY", c.display);
        }
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(KELMORA_EXECUTABLE, {});
        ASSERT_TRUE(program.waitForFinished(15000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << c.line;
        EXPECT_EQ(program.exitCode(), 255) << c.line;
        EXPECT_EQ(program.readAllStandardError().toStdString(), c.line);
    }
}

} // namespace
} // namespace kelmora
