// SPDX-License-Identifier: MIT
#pragma once

#include "runtime/window_design.h"

class QWidget;

namespace kelmora {

// Creates the bare Qt widget of a control inside its container; Qt's parent ownership keeps it.
// Its place, size, visibility and texts are properties, applied afterwards like any other.
QWidget* createControlWidget(const ControlDesign& design, QWidget* container);

} // namespace kelmora
