// SPDX-License-Identifier: MIT
#include "runtime/look/look_painting.h"

#include <QLinearGradient>
#include <QPolygon>
#include <QTransform>
#include <QtMath>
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

// A rectangle's edges in the device pixels of the painter's device, and the thickness of a
// logical pixel there in whole device pixels. Outlines are drawn in these, equally thick on every
// side: at a fractional scale a strip of one logical pixel covers one device row on some sides and
// two on others. The outer edges stay inside the device pixels the widget owns.
struct DeviceBox {
    int left;
    int top;
    int right; // past the last column
    int bottom;
    int pixel;
    qreal ratio;
};

DeviceBox deviceBox(const QPainter& painter, const QRect& rect) {
    const qreal ratio = painter.device()->devicePixelRatioF();
    const QRectF outer =
        (painter.worldTransform() * QTransform::fromScale(ratio, ratio)).mapRect(QRectF(rect));
    return {qRound(outer.left()),   qRound(outer.top()),        qFloor(outer.right()),
            qFloor(outer.bottom()), std::max(1, qRound(ratio)), ratio};
}

// Paints in device pixels until the painter is restored.
void paintInDevicePixels(QPainter& painter, const DeviceBox& box) {
    painter.setWorldTransform(QTransform::fromScale(1 / box.ratio, 1 / box.ratio));
}

} // namespace

void paintOutline(QPainter& painter, const QRect& rect, const QColor& outline,
                  const QColor& inside) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    const DeviceBox box = deviceBox(painter, rect);
    const int t = box.pixel;
    // Four strips with the corners left out, each corner a logical pixel.
    const qreal ratio = box.ratio;
    const QRectF inner = (painter.worldTransform() * QTransform::fromScale(ratio, ratio))
                             .mapRect(QRectF(rect.adjusted(1, 1, -1, -1)));
    const int alongLeft = qFloor(inner.left());
    const int alongTop = qFloor(inner.top());
    const int alongWidth = qCeil(inner.right()) - alongLeft;
    const int alongHeight = qCeil(inner.bottom()) - alongTop;
    paintInDevicePixels(painter, box);
    painter.fillRect(QRect(alongLeft, box.top, alongWidth, t), outline);
    painter.fillRect(QRect(alongLeft, box.bottom - t, alongWidth, t), outline);
    painter.fillRect(QRect(box.left, alongTop, t, alongHeight), outline);
    painter.fillRect(QRect(box.right - t, alongTop, t, alongHeight), outline);
    if (rect.width() > 4 && rect.height() > 4) {
        const QColor corner = blend(outline, inside);
        for (const QPoint at :
             {QPoint(box.left + t, box.top + t), QPoint(box.right - 2 * t, box.top + t),
              QPoint(box.left + t, box.bottom - 2 * t),
              QPoint(box.right - 2 * t, box.bottom - 2 * t)}) {
            painter.fillRect(QRect(at, QSize(t, t)), corner);
        }
    }
    painter.restore();
}

namespace {

// The keyboard's mark: two logical pixels of the colour just inside the outline, in whole
// device pixels like it, so that no face shows between them at any scale.
void paintFocusMark(QPainter& painter, const QRect& rect, const QColor& colour) {
    painter.save();
    const DeviceBox box = deviceBox(painter, rect);
    const int t = box.pixel;
    const QRect ring(box.left + t, box.top + t, box.right - box.left - 2 * t,
                     box.bottom - box.top - 2 * t);
    const int band = std::min({2 * t, ring.width() / 2, ring.height() / 2});
    paintInDevicePixels(painter, box);
    if (band > 0) {
        painter.fillRect(QRect(ring.left(), ring.top(), ring.width(), band), colour);
        painter.fillRect(QRect(ring.left(), ring.bottom() + 1 - band, ring.width(), band), colour);
        painter.fillRect(QRect(ring.left(), ring.top() + band, band, ring.height() - 2 * band),
                         colour);
        painter.fillRect(
            QRect(ring.right() + 1 - band, ring.top() + band, band, ring.height() - 2 * band),
            colour);
    }
    painter.restore();
}

// A face up to the outer edge but for the corner pixels, so that no device pixel lies between
// the face and an outline snapped to device pixels; the outline covers the rest.
void fillFaceUnderTheOutline(QPainter& painter, const QRect& rect, const QBrush& brush) {
    painter.fillRect(rect.adjusted(1, 0, -1, 0), brush);
    painter.fillRect(rect.adjusted(0, 1, 0, -1), brush);
}

} // namespace

void paintButtonFace(QPainter& painter, const QRect& rect, const ElementState& state,
                     const LookColours& colours, const QColor& buttonFace) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QRect inside = rect.adjusted(1, 1, -1, -1);
    if (!state.enabled) {
        fillFaceUnderTheOutline(painter, rect, kDisabledFace);
        paintOutline(painter, rect, disabledButtonOutline(buttonFace), kDisabledFace);
        painter.restore();
        return;
    }
    const Gradient& face = state.pressed ? colours.pressedFace : colours.face;
    fillFaceUnderTheOutline(painter, rect, vertical(inside, face));
    if (!state.pressed && state.focused) {
        // Plain and two pixels wide on the smallest buttons too, where a light ring of one pixel
        // was hard to see.
        paintFocusMark(painter, rect, colours.buttonOutline);
    } else if (!state.pressed && state.hot) {
        paintRing(painter, inside, colours.hotRing, ringThickness(rect));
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
