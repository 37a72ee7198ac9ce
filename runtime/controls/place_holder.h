// SPDX-License-Identifier: MIT
// A control with no visual presence: it holds its place and its properties, and whatever its
// visibility says, it is never shown.
#pragma once

#include <QWidget>

namespace kelmora {

class PlaceHolder : public QWidget {
public:
    using QWidget::QWidget;
    void setVisible(bool /*visible*/) override { QWidget::setVisible(false); }
};

} // namespace kelmora
