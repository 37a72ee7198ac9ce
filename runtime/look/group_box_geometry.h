// SPDX-License-Identifier: MIT
// Where a group box puts its frame and caption: the caption sits on the frame's top edge.
#pragma once

#include <QFontMetrics>
#include <QRect>
#include <QString>

namespace kelmora::look {

struct GroupBoxGeometry {
    QRect frame;   // the frame's outer rectangle, through the middle of the caption's line
    QRect caption; // the caption with its padding; empty without a caption
};

inline GroupBoxGeometry groupBoxGeometry(const QRect& rect, const QFontMetrics& metrics,
                                         const QString& caption, Qt::Alignment alignment) {
    constexpr int kCaptionInset = 8;
    constexpr int kCaptionPadding = 2;
    GroupBoxGeometry geometry;
    geometry.frame = rect.adjusted(0, metrics.height() / 2, 0, 0);
    if (caption.isEmpty()) {
        return geometry;
    }
    const int textWidth = metrics.horizontalAdvance(caption);
    int x = rect.left() + kCaptionInset;
    if (alignment & Qt::AlignHCenter) {
        x = rect.left() + (rect.width() - textWidth) / 2;
    } else if (alignment & Qt::AlignRight) {
        x = rect.right() + 1 - kCaptionInset - textWidth;
    }
    geometry.caption =
        QRect(x - kCaptionPadding, rect.top(), textWidth + 2 * kCaptionPadding, metrics.height());
    return geometry;
}

} // namespace kelmora::look
