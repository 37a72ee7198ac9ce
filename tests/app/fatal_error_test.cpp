// SPDX-License-Identifier: MIT
// Each fatal path, run in a child: the exact box, no exit routine, status 255.
#include "runtime/fatal_error.h"
#include "runtime/heap.h"
#include "runtime/runtime.h"
#include "tests/support/child_process.h"
#include "ui/main_window.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>

namespace kelmora {
namespace {

// A registered exit routine that ran would turn status 255 into 66.
void exitRoutineMustNotRun() {
    // std::_Exit ends the process at once without running other exit routines, so 66 is the status
    // the parent sees.
    std::_Exit(66);
}

// Every death test below must find this line in the child's stderr. The two broken-design tests
// also require it to come after their printed reason.
constexpr const char* kBoxLine = "fatal-box title=ok icon=ok buttons=ok owner=none text=ok";

class FatalError : public ::testing::Test {
protected:
    // With the threadsafe style the child runs this binary again from the start, up to this one
    // test. It therefore begins with none of the state that earlier tests in the parent built up.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST(FatalErrorText, LaysOutTheMessageWithCarriageReturnLineFeeds) {
    // The message is framed by a fixed first line, a blank line and a label, and every line break
    // is a carriage return plus line feed.
    EXPECT_EQ(fatalErrorText("载入启动窗口失败"),
              "运行时出错!\r\n\r\n错误信息：载入启动窗口失败\r\n");
}

void initializeWithDesigns(const QString& folder) {
    const QByteArray folderBytes = folder.toUtf8();
    // The static keeps the folder's text alive for the rest of the process, so whatever the
    // program definition keeps of it stays valid while RunProgram runs.
    static std::string keep;
    keep = folderBytes.toStdString();
    auto app = testing::makeChildApplication();
    testing::failAfterMilliseconds(20000);
    // All three design tests expect this same box text; only the stderr line before it tells one
    // fault from another.
    testing::answerFatalBoxExpecting("运行时出错!\r\n\r\n错误信息：载入窗口模板数据段出错!\r\n");
    RunProgram(
        [] {
            // Registered before InitializeRuntime, because here the fatal error comes from inside
            // initialization.
            RegisterExitRoutine(&exitRoutineMustNotRun);
            InitializeRuntime();
            return 0;
        },
        {.handlers = mainWindowHandlers(), .designFolder = keep});
    // This line is reached only if RunProgram returns. The status is then 0, not 255, so the test
    // fails.
    std::exit(0);
}

TEST_F(FatalError, DesignThatDoesNotParse) {
    QTemporaryDir folder;
    QFile broken(QDir(folder.path()).filePath("main_window.json"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The text stops after the first member, so the file is not a complete JSON object.
    broken.write("{ \"kind\": \"window\", ");
    broken.close();
    // The reason reaches stderr before the box, whose text stays fixed.
    EXPECT_EXIT(initializeWithDesigns(folder.path()), ::testing::ExitedWithCode(255),
                std::string("window design main_window.json: not a JSON object\n(.|\n)*") +
                    kBoxLine);
}

TEST_F(FatalError, DesignThatNamesAnUnknownHandler) {
    QTemporaryDir folder;
    QFile design(QDir(folder.path()).filePath("main_window.json"));
    ASSERT_TRUE(design.open(QIODevice::WriteOnly));
    // Every field is well formed, so the only fault left is the created event's handler name,
    // which is not in mainWindowHandlers().
    design.write(R"({"kind": "window", "name": "W", "identity": "0x52010001", "place": [0, 0],
                     "size": [10, 10], "clientSize": [10, 10], "controls": [],
                     "events": {"created": "noSuchHandler"}})");
    design.close();
    EXPECT_EXIT(initializeWithDesigns(folder.path()), ::testing::ExitedWithCode(255),
                std::string("an event bound to a handler the program does not have\n(.|\n)*") +
                    kBoxLine);
}

TEST_F(FatalError, NoDesignsAtAll) {
    QTemporaryDir emptyFolder;
    // With no design file at all, only the box line is required, not any particular reason on
    // stderr.
    EXPECT_EXIT(initializeWithDesigns(emptyFolder.path()), ::testing::ExitedWithCode(255),
                kBoxLine);
}

void loadUnknownWindow() {
    auto app = testing::makeChildApplication();
    testing::failAfterMilliseconds(20000);
    testing::answerFatalBoxExpecting("运行时出错!\r\n\r\n错误信息：载入启动窗口失败\r\n");
    RunProgram(
        [] {
            InitializeRuntime();
            // Registered after InitializeRuntime this time: the fatal error is expected from
            // LoadWindow, not from initialization.
            RegisterExitRoutine(&exitRoutineMustNotRun);
            // No design carries this identity, so loading it must end in the fatal box set above.
            LoadWindow(0x12345678);
            return 0;
        },
        {.handlers = mainWindowHandlers()});
    std::exit(0);
}

TEST_F(FatalError, UnknownWindowIdentity) {
    EXPECT_EXIT(loadUnknownWindow(), ::testing::ExitedWithCode(255), kBoxLine);
}

void* failThousandByteRequests(std::size_t size) {
    // Only a request of exactly 1000 bytes fails; every other size still reaches malloc, so the
    // runtime's own allocations succeed.
    return size == 1000 ? nullptr : std::malloc(size);
}

void allocateWhenStorageRunsOut() {
    auto app = testing::makeChildApplication();
    testing::failAfterMilliseconds(20000);
    testing::answerFatalBoxExpecting("运行时出错!\r\n\r\n错误信息：分配 1000 字节内存失败!\r\n");
    RunProgram(
        [] {
            InitializeRuntime();
            RegisterExitRoutine(&exitRoutineMustNotRun);
            // The allocate and release pair is swapped after initialization, so only the
            // AllocateValue(1000) below hits the failing size. Its size appears in the expected
            // box text.
            heap::replace({&failThousandByteRequests, &std::free});
            AllocateValue(1000);
            return 0;
        },
        {.handlers = mainWindowHandlers()});
    std::exit(0);
}

TEST_F(FatalError, AllocationOfAThousandBytesFails) {
    EXPECT_EXIT(allocateWhenStorageRunsOut(), ::testing::ExitedWithCode(255), kBoxLine);
}

} // namespace
} // namespace kelmora
