#include "ui/main_window.h"

namespace kelmora {

void onSavePictureClicked() {}

} // namespace kelmora
