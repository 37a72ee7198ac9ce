// The top-level window of a design.
#pragma once

#include <QWidget>

namespace kelmora {

class FormWindow : public QWidget {
    Q_OBJECT
public:
    FormWindow();
};

} // namespace kelmora
