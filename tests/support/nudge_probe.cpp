// SPDX-License-Identifier: MIT
#include "tests/support/nudge_probe.h"

#include <QThread>

namespace kelmora::testing {
namespace {

// These offsets are relative to the window's origin: where the inner canvas's picture starts and
// how large it is.
const QPoint kInnerCorner{12, 25};
const QSize kInnerPicture{125, 204};
constexpr int kAttempts = 3;

} // namespace

// First the screen must settle: up to 25 looks, 200 ms apart (5 s in all), until two grabs match.
// After click n, the area shifted 2n pixels right is compared with the settled picture, polling
// every 100 ms for 3 s. This counts earlier clicks as having landed late.
bool nudgeMovesTheInnerCanvas(const XvfbSession& x, const QString& window) {
    const QRect inner(x.windowOrigin(window) + kInnerCorner, kInnerPicture);
    QImage before = x.screenshot().copy(inner);
    for (int look = 0; look < 25; ++look) {
        QThread::msleep(200);
        QImage again = x.screenshot().copy(inner);
        if (again == before) {
            break;
        }
        before = std::move(again);
    }
    for (int click = 1; click <= kAttempts; ++click) {
        if (!x.clickAt(window, kRightButton)) {
            return false;
        }
        for (int waited = 0; waited < 3000; waited += 100) {
            QThread::msleep(100);
            if (x.screenshot().copy(inner.translated(2 * click, 0)) == before) {
                return true;
            }
        }
    }
    return false;
}

} // namespace kelmora::testing
