// SPDX-License-Identifier: MIT
#include "runtime/runtime_state.h"

namespace kelmora {

// The window's own entry is checked first, so the window's identity resolves to the window before
// any control.
LoadedControl* LoadedWindow::find(ControlId identity) {
    if (identity == self.identity) {
        return &self;
    }
    for (LoadedControl& control : controls) {
        if (control.identity == identity) {
            return &control;
        }
    }
    return nullptr;
}

RuntimeState& runtimeState() {
    static RuntimeState state;
    return state;
}

LoadedWindow* loadedWindow(WindowId window) {
    auto& windows = runtimeState().windows;
    const auto it = windows.find(window);
    // Pointers into a std::map stay valid until that entry is erased.
    return it == windows.end() ? nullptr : &it->second;
}

} // namespace kelmora
