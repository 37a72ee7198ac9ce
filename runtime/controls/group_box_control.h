// SPDX-License-Identifier: MIT
// A group box: a frame whose caption sits on its top edge, children placed from its own corner.
#pragma once

#include <QGroupBox>

namespace kelmora {

class GroupBoxControl : public QGroupBox {
    Q_OBJECT
public:
    GroupBoxControl(const QString& caption, QWidget* parent);

    // 0x00BBGGRR.
    void setCaptionColour(std::uint32_t colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor captionColour_ = Qt::black;
};

} // namespace kelmora
