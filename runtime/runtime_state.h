// SPDX-License-Identifier: MIT
// What the run time holds for the life of the process: the designs, the loaded windows, the
// exit routine and the message loop's state. GUI thread only.
#pragma once

#include "runtime/window_design.h"

#include <QPointer>
#include <QWidget>
#include <map>
#include <vector>

class QThread;

namespace kelmora {

struct LoadedControl {
    ControlKind kind = ControlKind::Button;
    ControlId identity = 0;
    const ControlDesign* design = nullptr; // nullptr for the window itself
    QPointer<QWidget> widget;
    std::map<int, StoredValue> values; // every property's stored value by number
};

struct LoadedWindow {
    const WindowDesign* design = nullptr;
    QPointer<QWidget> widget;
    LoadedControl self;                  // the window's own properties
    std::vector<LoadedControl> controls; // design order

    // The window itself, or one of its controls; nullptr when the identity names neither.
    LoadedControl* find(ControlId identity);
};

struct RuntimeState {
    ProgramDefinition program;
    std::vector<WindowDesign> designs;
    std::map<WindowId, LoadedWindow> windows;
    Routine exitRoutine = nullptr;
    bool loopRunning = false;
    int quitCode = 0;
    QThread* guiThread = nullptr;
    QString lastConfirmedFile; // of any file dialog in this run; where the next one starts
};

RuntimeState& runtimeState();

// The loaded window of that identity, or nullptr.
LoadedWindow* loadedWindow(WindowId window);

} // namespace kelmora
