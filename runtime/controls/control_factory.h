// SPDX-License-Identifier: MIT
#pragma once

#include "runtime/window_design.h"

class QWidget;

namespace kelmora {

// Creates the Qt widget of a control inside its container; Qt's parent ownership keeps it.
QWidget* createControlWidget(const ControlDesign& design, QWidget* container);

} // namespace kelmora
