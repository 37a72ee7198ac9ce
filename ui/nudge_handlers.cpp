#include "ui/main_window.h"

namespace kelmora {

void onRightClicked() {}
void onLeftClicked() {}
void onDownClicked() {}
void onUpClicked() {}

} // namespace kelmora
