// SPDX-License-Identifier: MIT
// A push button. Arrow keys are left to the window: they neither move the focus nor click.
#pragma once

#include <QPushButton>

namespace kelmora {

class ButtonControl : public QPushButton {
    Q_OBJECT
public:
    explicit ButtonControl(QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace kelmora
