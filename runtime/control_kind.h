// SPDX-License-Identifier: MIT
#pragma once

namespace kelmora {

enum class ControlKind { Window, GroupBox, Canvas, PictureBox, Button, CommonDialog };

// Kinds whose widgets hold other controls.
inline bool isContainerKind(ControlKind kind) {
    return kind == ControlKind::Window || kind == ControlKind::GroupBox ||
           kind == ControlKind::Canvas || kind == ControlKind::PictureBox;
}

} // namespace kelmora
