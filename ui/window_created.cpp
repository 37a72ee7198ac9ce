// SPDX-License-Identifier: MIT
#include "ui/main_window.h"

namespace kelmora {

void onWindowCreated() {
    EnableVisualStyle(2);
}

} // namespace kelmora
