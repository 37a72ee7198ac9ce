// SPDX-License-Identifier: MIT
// Whether the real program still answers: a click on "→" that shows on the screen.
#pragma once

#include "tests/support/xvfb_session.h"

namespace kelmora::testing {

// Places in the main window's client area.
inline const QPoint kRightButton{209, 50};
inline const QPoint kLeftButton{178, 50};
inline const QPoint kOpenButton{193, 186};
inline const QPoint kSaveButton{193, 221};

// Clicks "→" and waits until the inner canvas's picture shows two pixels further right, once the
// screen has settled (a closed dialog's area may still be repainting). A click a busy program
// missed is repeated, twice at most. For an inner canvas at or near its starting place.
bool nudgeMovesTheInnerCanvas(const XvfbSession& x, const QString& window);

} // namespace kelmora::testing
