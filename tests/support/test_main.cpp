// SPDX-License-Identifier: MIT
// The test binaries' entry: Qt's offscreen platform unless a test picks another one.
#include "tests/support/child_process.h"

#include <QByteArray>
#include <QtGlobal>
#include <gtest/gtest.h>

// The rules of tests/lsan.supp: leaks inside third-party libraries.
extern "C" const char* __lsan_default_suppressions() {
    return KELMORA_LSAN_RULES;
}

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    }
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    kelmora::testing::destroySharedApplication();
    return result;
}
