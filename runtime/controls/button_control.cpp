// SPDX-License-Identifier: MIT
#include "runtime/controls/button_control.h"

#include <QKeyEvent>

namespace kelmora {

ButtonControl::ButtonControl(QWidget* parent)
    : QPushButton(parent) {
    // Keeps a focused button from becoming a default button that Enter would press.
    setAutoDefault(false);
}

void ButtonControl::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
        // Ignored, the arrow key goes to the parent widget instead of QPushButton's focus moves.
        event->ignore();
        return;
    default:
        QPushButton::keyPressEvent(event);
    }
}

} // namespace kelmora
