#include "runtime/runtime_state.h"

namespace kelmora {

RuntimeState& runtimeState() {
    static RuntimeState state;
    return state;
}

LoadedWindow* loadedWindow(WindowId window) {
    auto& windows = runtimeState().windows;
    const auto it = windows.find(window);
    return it == windows.end() ? nullptr : &it->second;
}

} // namespace kelmora
