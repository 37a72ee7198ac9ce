// SPDX-License-Identifier: MIT
// A canvas: a child window that paints a background picture from stored image-file bytes,
// in one of three modes, over its background colour.
#pragma once

#include <QByteArray>
#include <QFrame>
#include <QImage>
#include <QPixmap>
#include <cstdint>
#include <optional>

namespace kelmora {

class CanvasControl : public QFrame {
    Q_OBJECT
public:
    enum PictureMode { NaturalSize = 0, Tiled = 1, ShrunkToFit = 2 };

    explicit CanvasControl(QWidget* parent);

    // 0 none, 1 sunken, 2 raised, 3 thin sunken, 4 sunken and raised, 5 single line.
    void setBorder(int style);
    // 0x00BBGGRR, or 0xFF000000 for the system's button-face colour.
    void setBackgroundColour(std::uint32_t colour);
    void setPictureMode(int mode);
    void setAutoRedraw(bool on);

    // Copies the bytes; the decoded picture is made when first painted.
    void setPictureBytes(const QByteArray& bytes);
    // The stored bytes: empty once a paint has found they are not a picture.
    const QByteArray& pictureBytes() const { return pictureBytes_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QColor fillColour() const;
    // Decodes on first need, once: bytes that are not a picture are dropped, so a failed decode
    // leaves nothing to try again.
    const QImage* picture();
    void paintBackground(QPainter& painter, const QRect& area);
    void rebuildOffscreenCopy();

    QByteArray pictureBytes_;
    std::optional<QImage> decoded_;
    QImage shrunk_; // the decoded picture at its drawn size in mode 2, made once
    QSize naturalSize_;
    std::uint32_t backgroundColour_ = 0xFF000000u;
    int pictureMode_ = NaturalSize;
    bool autoRedraw_ = false;
    QPixmap offscreen_;
};

} // namespace kelmora
