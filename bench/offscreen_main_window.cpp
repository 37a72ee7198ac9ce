// SPDX-License-Identifier: MIT
#include "bench/offscreen_main_window.h"

#include "runtime/runtime_state.h"
#include "ui/main_window.h"

namespace kelmora::bench {

QWidget* loadMainWindow() {
    // The program's handlers are set before the run time starts, then MainWindow is loaded.
    runtimeState().program = {.handlers = mainWindowHandlers()};
    InitializeRuntime();
    LoadWindow(MainWindow);
    return loadedWindow(MainWindow)->widget;
}

} // namespace kelmora::bench
