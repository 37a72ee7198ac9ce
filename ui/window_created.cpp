#include "ui/main_window.h"

namespace kelmora {

void onWindowCreated() {}

} // namespace kelmora
