// SPDX-License-Identifier: MIT
#include "app/program.h"

#include "ui/main_window.h"

#include <cfenv>

namespace kelmora {

ByteBlock g_snapshot = nullptr;

int programStart() {
    InitializeRuntime();
    // Round to nearest with every floating-point exception masked.
    std::fesetenv(FE_DFL_ENV);
    RegisterExitRoutine(&releaseGlobals);
    LoadWindow(MainWindow);
    RunMessageLoop();
    return 0;
}

void releaseGlobals() {
    if (g_snapshot != nullptr) {
        ReleaseValue(g_snapshot);
        g_snapshot = nullptr;
    }
}

} // namespace kelmora
