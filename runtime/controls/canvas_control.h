// A canvas: a plain child window that paints its background.
#pragma once

#include <QWidget>

namespace kelmora {

class CanvasControl : public QWidget {
    Q_OBJECT
public:
    explicit CanvasControl(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kelmora
