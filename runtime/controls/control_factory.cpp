// SPDX-License-Identifier: MIT
#include "runtime/controls/control_factory.h"

#include "runtime/controls/button_control.h"
#include "runtime/controls/canvas_control.h"
#include "runtime/controls/group_box_control.h"
#include "runtime/controls/place_holder.h"

#include <QFrame>

namespace kelmora {

// The kind chooses the class. A picture box is a plain QFrame, and a common dialog or a window
// becomes a PlaceHolder, which stays hidden whatever its visibility says.
QWidget* createControlWidget(const ControlDesign& design, QWidget* container) {
    QWidget* widget = nullptr;
    switch (design.kind) {
    case ControlKind::GroupBox:
        widget = new GroupBoxControl(QString(), container);
        break;
    case ControlKind::Canvas:
        widget = new CanvasControl(container);
        break;
    case ControlKind::PictureBox:
        widget = new QFrame(container);
        break;
    case ControlKind::Button:
        widget = new ButtonControl(container);
        break;
    case ControlKind::CommonDialog:
    case ControlKind::Window:
        widget = new PlaceHolder(container);
        break;
    }
    // The design's name becomes the Qt object name.
    widget->setObjectName(design.name);
    // Only buttons take part in keyboard focus.
    widget->setFocusPolicy(design.kind == ControlKind::Button ? Qt::StrongFocus : Qt::NoFocus);
    return widget;
}

} // namespace kelmora
