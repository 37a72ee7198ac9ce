#include "runtime/controls/canvas_control.h"

#include <QPaintEvent>
#include <QPainter>

namespace kelmora {

CanvasControl::CanvasControl(QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CanvasControl::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().color(QPalette::Button));
}

} // namespace kelmora
