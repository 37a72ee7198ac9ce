// SPDX-License-Identifier: MIT
#include "ui/main_window.h"

#include <array>

namespace kelmora {

// Binds each of the seven design handler names to its routine.
std::span<const HandlerBinding> mainWindowHandlers() {
    // static constexpr storage outlives the call, so the returned span stays valid.
    static constexpr std::array<HandlerBinding, 7> kHandlers{{
        {"onWindowCreated", &onWindowCreated},
        {"onRightClicked", &onRightClicked},
        {"onLeftClicked", &onLeftClicked},
        {"onDownClicked", &onDownClicked},
        {"onUpClicked", &onUpClicked},
        {"onOpenPictureClicked", &onOpenPictureClicked},
        {"onSavePictureClicked", &onSavePictureClicked},
    }};
    return kHandlers;
}

} // namespace kelmora
