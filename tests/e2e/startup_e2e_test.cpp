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

} // namespace
} // namespace kelmora
