// SPDX-License-Identifier: MIT
#include "runtime/controls/group_box_control.h"

#include "runtime/look/group_box_geometry.h"
#include "runtime/look/look_hints.h"

#include <QPaintEvent>
#include <QPainter>
#include <QStyleOptionGroupBox>

namespace kelmora {

GroupBoxControl::GroupBoxControl(const QString& caption, QWidget* parent)
    : QGroupBox(caption, parent) {}

void GroupBoxControl::setCaptionColour(std::uint32_t colour) {
    captionColour_ = QColor(static_cast<int>(colour & 0xFF), static_cast<int>(colour >> 8 & 0xFF),
                            static_cast<int>(colour >> 16 & 0xFF));
    update();
}

void GroupBoxControl::paintEvent(QPaintEvent* event) {
    // Only the frame and the caption are drawn, in the edges and the caption's band. A repaint
    // inside (a child button pressed and released) has nothing to draw here.
    constexpr int kEdge = 3;
    QRegion drawn(rect());
    drawn -= rect().adjusted(kEdge, fontMetrics().height() + kEdge, -kEdge, -kEdge);
    if (!event->region().intersects(drawn)) {
        return;
    }
    QPainter painter(this);
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    option.textColor = captionColour_;
    if (style()->styleHint(look::kDrawsGroupBoxes, &option, this) != 0) {
        style()->drawComplexControl(QStyle::CC_GroupBox, &option, &painter, this);
        return;
    }

    // The classic etched frame: a shadow line, a light line, the caption on the top edge.
    const look::GroupBoxGeometry geometry =
        look::groupBoxGeometry(rect(), fontMetrics(), title(), alignment());
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(geometry.frame.adjusted(0, 0, -2, -2));
    painter.setPen(palette().color(QPalette::Light));
    painter.drawRect(geometry.frame.adjusted(1, 1, -1, -1));
    if (geometry.caption.isEmpty()) {
        return;
    }
    painter.fillRect(geometry.caption, palette().color(QPalette::Window));
    painter.setPen(isEnabled() ? captionColour_
                               : palette().color(QPalette::Disabled, QPalette::WindowText));
    painter.drawText(geometry.caption, Qt::AlignCenter, title());
}

} // namespace kelmora
