// SPDX-License-Identifier: MIT
// The colours of the custom-drawn look, one set per colour scheme (1 blue, 2 olive, 3 silver).
#pragma once

#include <QColor>

namespace kelmora::look {

// A vertical gradient: the colour at the top edge and at the bottom edge.
struct Gradient {
    QColor top;
    QColor bottom;
};

struct LookColours {
    QColor buttonOutline;
    Gradient face;           // a push button at rest
    Gradient pressedFace;    // pressed or checked
    Gradient hotRing;        // inside the outline while the mouse is over the control
    Gradient focusRing;      // inside the outline while the control has the focus
    QColor indicatorOutline; // check boxes, radio buttons
    Gradient indicatorFace;
    QColor checkMark;
    QColor fieldOutline; // edit, combo and spin boxes
};

// Shared by every scheme.
inline const QColor kGroupBoxFrame{191, 184, 191};
inline const QColor kDisabledFace{245, 244, 234};
inline const QColor kDisabledCaption{165, 162, 148};
inline const QColor kEnabledCaption{0, 0, 0};
inline const QColor kDisabledFieldOutline{201, 199, 186};

// Schemes 1 to 3; anything else is not a scheme.
bool isColourScheme(int scheme);
// The colours of a scheme; only for a value isColourScheme accepts.
const LookColours& lookColours(int scheme);

// A disabled push button's outline: the button face, 32 steps darker in each channel.
QColor disabledButtonOutline(const QColor& buttonFace);

} // namespace kelmora::look
