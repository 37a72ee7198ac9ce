#include "runtime/look/look_painting.h"

#include <QLinearGradient>
#include <QPolygon>
#include <algorithm>

namespace kelmora::look {
namespace {

QLinearGradient vertical(const QRect& rect, const Gradient& colours) {
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, colours.top);
    gradient.setColorAt(1, colours.bottom);
    return gradient;
}

QColor blend(const QColor& a, const QColor& b) {
    return {(a.red() + b.red()) / 2, (a.green() + b.green()) / 2, (a.blue() + b.blue()) / 2};
}

// Rings inside a rectangle, one pixel each, from the outside in.
void paintRing(QPainter& painter, const QRect& rect, const Gradient& colours, int thickness) {
    for (int i = 0; i < thickness; ++i) {
        const QRect ring = rect.adjusted(i, i, -i, -i);
        if (ring.width() < 2 || ring.height() < 2) {
            return;
        }
        painter.setPen(QPen(QBrush(vertical(ring, colours)), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(ring.adjusted(0, 0, -1, -1));
    }
}

// Small controls get a one-pixel ring, so that their caption keeps room.
int ringThickness(const QRect& rect) {
    return std::min(rect.width(), rect.height()) >= 20 ? 2 : 1;
}

} // namespace

void paintOutline(QPainter& painter, const QRect& rect, const QColor& outline,
                  const QColor& inside) {
    const int left = rect.left();
    const int top = rect.top();
    const int right = rect.right();
    const int bottom = rect.bottom();
    painter.setPen(outline);
    painter.drawLine(left + 1, top, right - 1, top);
    painter.drawLine(left + 1, bottom, right - 1, bottom);
    painter.drawLine(left, top + 1, left, bottom - 1);
    painter.drawLine(right, top + 1, right, bottom - 1);
    if (rect.width() > 4 && rect.height() > 4) {
        painter.setPen(blend(outline, inside));
        painter.drawPoint(left + 1, top + 1);
        painter.drawPoint(right - 1, top + 1);
        painter.drawPoint(left + 1, bottom - 1);
        painter.drawPoint(right - 1, bottom - 1);
    }
}

void paintButtonFace(QPainter& painter, const QRect& rect, const ElementState& state,
                     const LookColours& colours, const QColor& buttonFace) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QRect inside = rect.adjusted(1, 1, -1, -1);
    if (!state.enabled) {
        painter.fillRect(inside, kDisabledFace);
        paintOutline(painter, rect, disabledButtonOutline(buttonFace), kDisabledFace);
        painter.restore();
        return;
    }
    const Gradient& face = state.pressed ? colours.pressedFace : colours.face;
    painter.fillRect(inside, vertical(inside, face));
    if (!state.pressed && state.hot) {
        paintRing(painter, inside, colours.hotRing, ringThickness(rect));
    } else if (!state.pressed && state.focused) {
        paintRing(painter, inside, colours.focusRing, ringThickness(rect));
    }
    paintOutline(painter, rect, colours.buttonOutline, face.top);
    painter.restore();
}

void paintCheckBoxIndicator(QPainter& painter, const QRect& rect, const ElementState& state,
                            Qt::CheckState check, const LookColours& colours) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QRect box = rect.adjusted(0, 0, -1, -1);
    const QRect inside = rect.adjusted(1, 1, -1, -1);
    if (!state.enabled) {
        painter.fillRect(inside, kDisabledFace);
    } else if (state.pressed) {
        painter.fillRect(inside, vertical(inside, {colours.indicatorFace.top.darker(112),
                                                   colours.indicatorFace.bottom.darker(108)}));
    } else {
        painter.fillRect(inside, vertical(inside, colours.indicatorFace));
        if (state.hot) {
            paintRing(painter, inside, colours.hotRing, 2);
        }
    }
    painter.setPen(state.enabled ? colours.indicatorOutline : kDisabledFieldOutline);
    painter.drawRect(box);

    const QColor mark = state.enabled ? colours.checkMark : kDisabledCaption;
    if (check == Qt::Checked) {
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(mark, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        const QRectF area = QRectF(inside).adjusted(2.5, 2.5, -2.5, -2.5);
        const QPointF points[] = {
            {area.left(), area.top() + area.height() * 0.5},
            {area.left() + area.width() * 0.38, area.bottom()},
            {area.right(), area.top()},
        };
        painter.drawPolyline(points, 3);
    } else if (check == Qt::PartiallyChecked) {
        painter.fillRect(inside.adjusted(2, 2, -2, -2), mark);
    }
    painter.restore();
}

void paintRadioIndicator(QPainter& painter, const QRect& rect, const ElementState& state,
                         bool checked, const LookColours& colours) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF circle = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
    const QRect inside = rect.adjusted(1, 1, -1, -1);
    QBrush fill = QBrush(kDisabledFace);
    if (state.enabled) {
        const Gradient face = state.pressed ? Gradient{colours.indicatorFace.top.darker(112),
                                                       colours.indicatorFace.bottom.darker(108)}
                                            : colours.indicatorFace;
        fill = QBrush(vertical(inside, face));
    }
    painter.setBrush(fill);
    painter.setPen(state.enabled ? colours.indicatorOutline : kDisabledFieldOutline);
    painter.drawEllipse(circle);
    if (state.enabled && state.hot && !state.pressed) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QBrush(vertical(inside, colours.hotRing)), 2));
        painter.drawEllipse(circle.adjusted(1.5, 1.5, -1.5, -1.5));
    }
    if (checked) {
        const QColor mark = state.enabled ? colours.checkMark : kDisabledCaption;
        const qreal inset = circle.width() * 0.3;
        painter.setPen(Qt::NoPen);
        painter.setBrush(QBrush(vertical(inside, {mark.lighter(140), mark})));
        painter.drawEllipse(circle.adjusted(inset, inset, -inset, -inset));
    }
    painter.restore();
}

void paintFieldFrame(QPainter& painter, const QRect& rect, const ElementState& state,
                     const LookColours& colours) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    QColor outline = colours.fieldOutline;
    if (!state.enabled) {
        outline = kDisabledFieldOutline;
    } else if (state.focused || state.hot) {
        outline = colours.focusRing.bottom;
    }
    painter.setPen(outline);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    painter.restore();
}

void paintArrow(QPainter& painter, const QRect& rect, Qt::ArrowType direction,
                const QColor& colour) {
    // A triangle of base 2h - 1 and height h, h odd-centred, fitted to the rectangle.
    const int height = std::max(1, std::min({4, (rect.width() + 1) / 2, (rect.height() + 1) / 2}));
    const QPoint centre = rect.center();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(colour);
    for (int step = 0; step < height; ++step) {
        const int half = height - 1 - step;
        const int offset = step - height / 2;
        switch (direction) {
        case Qt::UpArrow:
            painter.drawLine(centre.x() - half, centre.y() - offset, centre.x() + half,
                             centre.y() - offset);
            break;
        case Qt::DownArrow:
            painter.drawLine(centre.x() - half, centre.y() + offset, centre.x() + half,
                             centre.y() + offset);
            break;
        case Qt::LeftArrow:
            painter.drawLine(centre.x() - offset, centre.y() - half, centre.x() - offset,
                             centre.y() + half);
            break;
        default:
            painter.drawLine(centre.x() + offset, centre.y() - half, centre.x() + offset,
                             centre.y() + half);
            break;
        }
    }
    painter.restore();
}

} // namespace kelmora::look
