// SPDX-License-Identifier: MIT
// The program's own version, as Qt reports it while the program runs.
#include "runtime/runtime.h"

#include <QCoreApplication>
#include <QString>
#include <gtest/gtest.h>

namespace kelmora {
namespace {

QString g_versionWhileRunning;

int recordVersion() {
    g_versionWhileRunning = QCoreApplication::applicationVersion();
    return 0;
}

TEST(ApplicationVersion, IsTheProjectVersionWhileTheProgramRuns) {
    char name[] = "kelmora";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(RunProcess(1, argv, &recordVersion, ProgramDefinition{}), 0);
    EXPECT_EQ(g_versionWhileRunning.toStdString(), KELMORA_VERSION);
}

} // namespace
} // namespace kelmora
