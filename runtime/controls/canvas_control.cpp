// SPDX-License-Identifier: MIT
#include "runtime/controls/canvas_control.h"

#include "imaging/canvas_decoders.h"
#include "imaging/canvas_layout.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

namespace kelmora {
namespace {

// Frame styles as the platform draws such borders: (shape | shadow, line width, mid width).
struct FrameLook {
    // QFrame shape and shadow flags, ORed together for setFrameStyle.
    int style;
    int lineWidth;
    int midLineWidth;
};

// Indexed by the border style number 0 to 5; setBorder clamps any other number into that range.
constexpr FrameLook kBorderLooks[] = {
    {QFrame::NoFrame, 0, 0},                   // none
    {QFrame::WinPanel | QFrame::Sunken, 2, 0}, // sunken
    {QFrame::WinPanel | QFrame::Raised, 2, 0}, // raised
    {QFrame::Panel | QFrame::Sunken, 1, 0},    // thin sunken
    {QFrame::Box | QFrame::Sunken, 1, 0},      // sunken and raised (etched)
    {QFrame::Box | QFrame::Plain, 1, 0},       // single line
};

} // namespace

CanvasControl::CanvasControl(QWidget* parent)
    : QFrame(parent) {
    // The canvas paints every pixel of its area itself (an invalidation does not erase first).
    setAttribute(Qt::WA_OpaquePaintEvent);
    setBorder(0);
}

void CanvasControl::setBorder(int style) {
    // A style out of range takes the nearest entry: -1 gives no frame, and 9 gives a single line.
    const FrameLook& look = kBorderLooks[std::clamp(style, 0, 5)];
    setFrameStyle(look.style);
    setLineWidth(look.lineWidth);
    setMidLineWidth(look.midLineWidth);
    // The frame width changes contentsRect, and the offscreen copy is drawn into that rectangle.
    rebuildOffscreenCopy();
    update();
}

void CanvasControl::setBackgroundColour(std::uint32_t colour) {
    backgroundColour_ = colour;
    rebuildOffscreenCopy();
    update();
}

void CanvasControl::setPictureMode(int mode) {
    // The picture is decoded again because the request depends on the mode: fit bounds in mode 2,
    // maximum bounds in the other modes.
    pictureMode_ = std::clamp(mode, 0, 2);
    decoded_.reset(); // what needs decoding depends on the mode
    rebuildOffscreenCopy();
    update();
}

void CanvasControl::setAutoRedraw(bool on) {
    autoRedraw_ = on;
    rebuildOffscreenCopy();
    update();
}

void CanvasControl::setPictureBytes(const QByteArray& bytes) {
    pictureBytes_ = bytes;
    decoded_.reset();
    rebuildOffscreenCopy();
    update();
}

QColor CanvasControl::fillColour() const {
    // The 0xFF000000 marker gives the palette's button colour. Any other value is read as
    // 0x00BBGGRR, so 0x000080FF is red 255, green 128 and blue 0.
    if (backgroundColour_ == 0xFF000000u) {
        return palette().color(QPalette::Button);
    }
    return QColor(static_cast<int>(backgroundColour_ & 0xFF),
                  static_cast<int>(backgroundColour_ >> 8 & 0xFF),
                  static_cast<int>(backgroundColour_ >> 16 & 0xFF));
}

const QImage* CanvasControl::picture() {
    if (!decoded_ && !pictureBytes_.isEmpty()) {
        const QSize area = contentsRect().size();
        imaging::DecodeRequest request;
        if (pictureMode_ == ShrunkToFit) {
            request.fitWidth = area.width();
            request.fitHeight = area.height();
        } else {
            // The maximum bounds are at least 1, so a zero-sized client area never passes a zero
            // bound.
            request.maxWidth = std::max(area.width(), 1);
            request.maxHeight = std::max(area.height(), 1);
        }
        const auto* data = reinterpret_cast<const std::uint8_t*>(pictureBytes_.constData());
        imaging::Outcome<imaging::Picture> decoded = imaging::decodeCanvasPicture(
            {data, static_cast<std::size_t>(pictureBytes_.size())}, request);
        if (!decoded) {
            // With the bytes empty, the test above fails on every later call, and paints show only
            // the background colour.
            pictureBytes_.clear(); // not a picture: dropped silently
            return nullptr;
        }
        // The natural size is kept apart from the decoded size. The tiling step and the
        // shrink-to-fit placement use it.
        naturalSize_ = QSize(decoded->naturalWidth, decoded->naturalHeight);
        QImage image(decoded->width, decoded->height, QImage::Format_ARGB32);
        bool opaque = true;
        for (int y = 0; y < decoded->height; ++y) {
            const std::uint32_t* row = decoded->row(y);
            std::copy_n(row, decoded->width, reinterpret_cast<std::uint32_t*>(image.scanLine(y)));
            // Opaque only if every pixel of every row has alpha 0xFF.
            opaque = opaque && std::all_of(row, row + decoded->width,
                                           [](std::uint32_t p) { return p >> 24 == 0xFF; });
        }
        // Kept in the form the screen's buffer takes, so every repaint is a plain copy.
        decoded_ = image.convertToFormat(opaque ? QImage::Format_RGB32
                                                : QImage::Format_ARGB32_Premultiplied);
        // Clears the mode-2 cache so that it is scaled again from the new decode.
        shrunk_ = QImage();
    }
    return decoded_ ? &*decoded_ : nullptr;
}

void CanvasControl::paintBackground(QPainter& painter, const QRect& area) {
    const QRect client = contentsRect();
    const QImage* image = picture();
    if (image == nullptr) {
        painter.fillRect(area, fillColour());
        return;
    }
    const int w = naturalSize_.width();
    const int h = naturalSize_.height();
    // The canvas is opaque, so nothing lies beneath it: where an icon or cursor is transparent,
    // the background colour shows, on the screen and in a capture alike.
    if (image->hasAlphaChannel()) {
        // Only a picture with alpha needs the colour beneath it.
        painter.fillRect(area, fillColour());
    }
    switch (pictureMode_) {
    case NaturalSize: {
        // Mode 0 draws the picture at the client area's top-left corner. The clip then leaves the
        // picture out, so the fill colours only the area around it.
        const QRect drawn(client.topLeft(), image->size());
        painter.drawImage(drawn.topLeft(), *image);
        QRegion rest(area);
        painter.setClipRegion(rest.subtracted(drawn));
        painter.fillRect(area, fillColour());
        painter.setClipping(false);
        break;
    }
    case Tiled:
        // Only copies that meet the area are drawn; together they cover the whole client area.
        for (int y = 0; y < client.height(); y += h) {
            for (int x = 0; x < client.width(); x += w) {
                const QRect tile(client.topLeft() + QPoint(x, y), image->size());
                if (tile.intersects(area)) {
                    painter.drawImage(tile.topLeft(), *image);
                }
            }
        }
        break;
    default: {
        const imaging::Placement place =
            imaging::shrinkToFit(w, h, client.width(), client.height());
        const QRect drawn(client.topLeft() + QPoint(place.x, place.y),
                          QSize(place.width, place.height));
        // The cache is rebuilt only when the drawn size changes. A picture already at that size is
        // used as it is, unscaled.
        if (shrunk_.size() != drawn.size()) {
            shrunk_ =
                image->size() == drawn.size()
                    ? *image
                    : image->scaled(drawn.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        painter.drawImage(drawn.topLeft(), shrunk_);
        painter.setClipRegion(QRegion(area).subtracted(drawn));
        painter.fillRect(area, fillColour());
        painter.setClipping(false);
        break;
    }
    }
}

void CanvasControl::rebuildOffscreenCopy() {
    // Without AutoRedraw no copy is kept, and each paint draws the background directly.
    if (!autoRedraw_) {
        offscreen_ = QPixmap();
        return;
    }
    offscreen_ = QPixmap(size());
    // The fill covers the whole widget, frame area included, before the background is drawn into
    // the contents rectangle.
    offscreen_.fill(fillColour());
    QPainter painter(&offscreen_);
    paintBackground(painter, contentsRect());
}

void CanvasControl::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    // The decode depends on the client area's size, so it is made again at the next paint.
    decoded_.reset();
    rebuildOffscreenCopy();
}

void CanvasControl::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // Limited to the contents rectangle; the border is drawn by QFrame afterwards.
    const QRect area = event->rect().intersected(contentsRect());
    if (autoRedraw_ && !offscreen_.isNull()) {
        painter.drawPixmap(area, offscreen_, area);
    } else {
        paintBackground(painter, area);
    }
    // The painter is ended first because QFrame::paintEvent opens its own painter on this widget.
    painter.end();
    QFrame::paintEvent(event); // the border
}

} // namespace kelmora
