// SPDX-License-Identifier: MIT
// The drawing of the custom look's elements, free of widgets: each paints into a rectangle.
#pragma once

#include "runtime/look/look_colours.h"

#include <QPainter>
#include <QRect>

namespace kelmora::look {

// The states that the look shows.
struct ElementState {
    bool enabled = true;
    bool hot = false;     // the mouse is over it
    bool pressed = false; // pressed, or checked for a push button
    bool focused = false;
};

// A one-pixel outline whose corner pixels are left out, softened by a blend inside each corner.
void paintOutline(QPainter& painter, const QRect& rect, const QColor& outline,
                  const QColor& inside);

// A push-button face: the outline, the gradient face and the hot or focus ring.
// buttonFace is the system's button-face colour, from which a disabled outline is derived.
void paintButtonFace(QPainter& painter, const QRect& rect, const ElementState& state,
                     const LookColours& colours, const QColor& buttonFace);

void paintCheckBoxIndicator(QPainter& painter, const QRect& rect, const ElementState& state,
                            Qt::CheckState check, const LookColours& colours);
void paintRadioIndicator(QPainter& painter, const QRect& rect, const ElementState& state,
                         bool checked, const LookColours& colours);

// The one-pixel frame of an edit, combo or spin box.
void paintFieldFrame(QPainter& painter, const QRect& rect, const ElementState& state,
                     const LookColours& colours);

// A small solid triangle centred in rect.
void paintArrow(QPainter& painter, const QRect& rect, Qt::ArrowType direction,
                const QColor& colour);

} // namespace kelmora::look
