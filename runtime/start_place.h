// SPDX-License-Identifier: MIT
// Where a window centred on a screen starts.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace kelmora {

// The place of a window of the outer size centred in the area (a screen's available geometry,
// whose origin need not be 0, 0), quotients truncated.
QPoint centredIn(const QRect& area, const QSize& outerSize);

} // namespace kelmora
