#include "ui/main_window.h"

namespace kelmora {

void onOpenPictureClicked() {}

} // namespace kelmora
