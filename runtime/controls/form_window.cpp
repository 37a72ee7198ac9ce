#include "runtime/controls/form_window.h"

namespace kelmora {

FormWindow::FormWindow() {
    // Closing a window destroys it with its controls; the quit rule then ends the loop.
    setAttribute(Qt::WA_DeleteOnClose);
}

} // namespace kelmora
