// SPDX-License-Identifier: MIT
#include "runtime/start_place.h"

namespace kelmora {

// E.g. a 1920x1040 area at (1920, 0) and an 800x600 window give (2480, 220).
QPoint centredIn(const QRect& area, const QSize& outerSize) {
    return area.topLeft() +
           QPoint((area.width() - outerSize.width()) / 2, (area.height() - outerSize.height()) / 2);
}

} // namespace kelmora
