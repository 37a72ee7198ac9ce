// SPDX-License-Identifier: MIT
// EnableVisualStyle: switches the custom-drawn look on and off for the whole GUI thread.
#include "runtime/look/custom_look_style.h"
#include "runtime/look/look_colours.h"
#include "runtime/runtime.h"

#include <QApplication>
#include <QThread>
#include <QWidget>

namespace kelmora {
namespace {

look::CustomLookStyle* activeLook() {
    return qobject_cast<look::CustomLookStyle*>(QApplication::style());
}

} // namespace

int EnableVisualStyle(int scheme) {
    // The look belongs to the GUI thread: styles cannot be switched from any other.
    if (qApp == nullptr || QThread::currentThread() != qApp->thread()) {
        return 0;
    }
    look::CustomLookStyle* current = activeLook();
    if (look::isColourScheme(scheme)) {
        if (current != nullptr) {
            // Switching off and on again would only repolish every widget twice.
            current->setScheme(scheme);
            for (QWidget* widget : QApplication::allWidgets()) {
                widget->update();
            }
            return 1;
        }
        // An application-wide style reaches every widget of the thread, those made later too.
        QApplication::setStyle(
            look::CustomLookStyle::over(QApplication::style(), scheme).release());
        return 1;
    }
    if (current == nullptr) {
        return 0;
    }
    // The style that was there before goes back to the application, which takes it as its own.
    QApplication::setStyle(current->withdraw());
    return 1;
}

} // namespace kelmora
