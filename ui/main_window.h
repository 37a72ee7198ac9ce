// SPDX-License-Identifier: MIT
// MainWindow: the identities of its design and the handlers of its seven events.
#pragma once

#include "runtime/runtime.h"

#include <span>

namespace kelmora {

inline constexpr WindowId MainWindow = 0x52010001;

namespace control {
inline constexpr ControlId displayGroup = 0x16010002;
inline constexpr ControlId operationsGroup = 0x16010003;
inline constexpr ControlId outerCanvas = 0x1601001F;
inline constexpr ControlId innerCanvas = 0x1601127D;
inline constexpr ControlId pictureBox1 = 0x16010020;
inline constexpr ControlId pictureBox2 = 0x1601127C;
inline constexpr ControlId openDialog = 0x1601001D;
inline constexpr ControlId saveDialog = 0x1601002B;
inline constexpr ControlId upButton = 0x160100BC;
inline constexpr ControlId leftButton = 0x160100BF;
inline constexpr ControlId rightButton = 0x160100C0;
inline constexpr ControlId downButton = 0x160100BE;
inline constexpr ControlId openPictureButton = 0x1601000F;
inline constexpr ControlId savePictureButton = 0x16010006;
} // namespace control

void onWindowCreated();
void onRightClicked();
void onLeftClicked();
void onDownClicked();
void onUpClicked();
void onOpenPictureClicked();
void onSavePictureClicked();

// The handler names that the window design binds, and their routines.
std::span<const HandlerBinding> mainWindowHandlers();

} // namespace kelmora
