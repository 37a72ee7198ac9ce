// SPDX-License-Identifier: MIT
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

// A frame one logical pixel wide along the inside of rect, as four filled strips. Filled and not
// stroked: at a fractional display scale each strip's edges round to whole device pixels, so every
// edge keeps at least one row of pixels and the strips meet the face without gaps or overlap,
// where an aliased one-pixel line on whole coordinates loses rows.
void fillFrame(QPainter& painter, const QRect& rect, const QBrush& brush) {
    const int left = rect.left();
    const int top = rect.top();
    const int width = rect.width();
    const int height = rect.height();
    painter.fillRect(QRect(left, top, width, 1), brush);
    painter.fillRect(QRect(left, top + height - 1, width, 1), brush);
    painter.fillRect(QRect(left, top + 1, 1, height - 2), brush);
    painter.fillRect(QRect(left + width - 1, top + 1, 1, height - 2), brush);
}

// Rings inside a rectangle, one pixel each, from the outside in.
void paintRing(QPainter& painter, const QRect& rect, const Gradient& colours, int thickness) {
    for (int i = 0; i < thickness; ++i) {
        const QRect ring = rect.adjusted(i, i, -i, -i);
        if (ring.width() < 2 || ring.height() < 2) {
            return;
        }
        fillFrame(painter, ring, QBrush(vertical(ring, colours)));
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
    const int width = rect.width();
    const int height = rect.height();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Strips, as fillFrame, with the corner pixels left out.
    painter.fillRect(QRect(left + 1, top, width - 2, 1), outline);
    painter.fillRect(QRect(left + 1, top + height - 1, width - 2, 1), outline);
    painter.fillRect(QRect(left, top + 1, 1, height - 2), outline);
    painter.fillRect(QRect(left + width - 1, top + 1, 1, height - 2), outline);
    if (width > 4 && height > 4) {
        const QColor corner = blend(outline, inside);
        for (const QPoint at :
             {QPoint(left + 1, top + 1), QPoint(left + width - 2, top + 1),
              QPoint(left + 1, top + height - 2), QPoint(left + width - 2, top + height - 2)}) {
            painter.fillRect(QRect(at, QSize(1, 1)), corner);
        }
    }
    painter.restore();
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
    fillFrame(painter, rect, state.enabled ? colours.indicatorOutline : kDisabledFieldOutline);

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
    fillFrame(painter, rect, outline);
    painter.restore();
}

void paintArrow(QPainter& painter, const QRect& rect, Qt::ArrowType direction,
                const QColor& colour) {
    // A triangle of base 2h - 1 and height h, h odd-centred, fitted to the rectangle.
    const int height = std::max(1, std::min({4, (rect.width() + 1) / 2, (rect.height() + 1) / 2}));
    const QPoint centre = rect.center();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (int step = 0; step < height; ++step) {
        const int half = height - 1 - step;
        const int offset = step - height / 2;
        // One row of the triangle, one logical pixel thick, filled for the reason fillFrame gives.
        switch (direction) {
        case Qt::UpArrow:
            painter.fillRect(QRect(centre.x() - half, centre.y() - offset, 2 * half + 1, 1),
                             colour);
            break;
        case Qt::DownArrow:
            painter.fillRect(QRect(centre.x() - half, centre.y() + offset, 2 * half + 1, 1),
                             colour);
            break;
        case Qt::LeftArrow:
            painter.fillRect(QRect(centre.x() - offset, centre.y() - half, 1, 2 * half + 1),
                             colour);
            break;
        default:
            painter.fillRect(QRect(centre.x() + offset, centre.y() - half, 1, 2 * half + 1),
                             colour);
            break;
        }
    }
    painter.restore();
}

} // namespace kelmora::look
