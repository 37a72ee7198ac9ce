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
    const ControlDesign* design = nullptr;
    QPointer<QWidget> widget;
};

struct LoadedWindow {
    const WindowDesign* design = nullptr;
    QPointer<QWidget> widget;
    std::vector<LoadedControl> controls; // design order
};

struct RuntimeState {
    ProgramDefinition program;
    std::vector<WindowDesign> designs;
    std::map<WindowId, LoadedWindow> windows;
    Routine exitRoutine = nullptr;
    bool loopRunning = false;
    int quitCode = 0;
    QThread* guiThread = nullptr;
};

RuntimeState& runtimeState();

// The loaded window of that identity, or nullptr.
LoadedWindow* loadedWindow(WindowId window);

} // namespace kelmora
