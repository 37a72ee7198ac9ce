#include "runtime/controls/group_box_control.h"

#include <QPainter>

namespace kelmora {

GroupBoxControl::GroupBoxControl(const QString& caption, QWidget* parent)
    : QGroupBox(caption, parent) {}

void GroupBoxControl::setCaptionColour(std::uint32_t colour) {
    captionColour_ = QColor(static_cast<int>(colour & 0xFF), static_cast<int>(colour >> 8 & 0xFF),
                            static_cast<int>(colour >> 16 & 0xFF));
    update();
}

void GroupBoxControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QFontMetrics metrics = fontMetrics();
    constexpr int kCaptionInset = 8;
    constexpr int kCaptionPadding = 2;

    // An etched frame through the middle of the caption's line: a shadow line, a light line.
    const QRect frame = rect().adjusted(0, metrics.height() / 2, -1, -1);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
    painter.setPen(palette().color(QPalette::Light));
    painter.drawRect(frame.adjusted(1, 1, 0, 0));

    if (title().isEmpty()) {
        return;
    }
    const int textWidth = metrics.horizontalAdvance(title());
    int x = kCaptionInset;
    if (alignment() & Qt::AlignHCenter) {
        x = (width() - textWidth) / 2;
    } else if (alignment() & Qt::AlignRight) {
        x = width() - kCaptionInset - textWidth;
    }
    const QRect caption(x - kCaptionPadding, 0, textWidth + 2 * kCaptionPadding, metrics.height());
    painter.fillRect(caption, palette().color(QPalette::Window));
    painter.setPen(isEnabled() ? captionColour_
                               : palette().color(QPalette::Disabled, QPalette::WindowText));
    painter.drawText(caption, Qt::AlignCenter, title());
}

} // namespace kelmora
