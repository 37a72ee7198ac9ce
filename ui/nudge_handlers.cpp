// SPDX-License-Identifier: MIT
// The four arrow buttons move innerCanvas two pixels per click. "↑" raises Top and so moves the
// canvas down; "↓" lowers it. The position lives in the control and is read on every click.
#include "ui/main_window.h"

namespace kelmora {
namespace {

constexpr double kStep = 2.0;

void nudgeInnerCanvas(int coordinate, double step) {
    const std::int32_t position = std::get<std::int32_t>(
        ReadProperty(MainWindow, control::innerCanvas, coordinate, kWholeValue));
    const double moved = static_cast<double>(position) + step;
    const std::int64_t whole = TruncateToInt64(moved);
    // The low 32 bits of the result.
    const auto low = static_cast<std::int32_t>(static_cast<std::uint32_t>(whole & 0xFFFFFFFF));
    WriteProperty(MainWindow, control::innerCanvas, coordinate, kWholeValue, low, 0);
}

} // namespace

void onRightClicked() {
    nudgeInnerCanvas(property::Left, kStep);
}
void onLeftClicked() {
    nudgeInnerCanvas(property::Left, -kStep);
}
void onUpClicked() {
    nudgeInnerCanvas(property::Top, kStep);
}
void onDownClicked() {
    nudgeInnerCanvas(property::Top, -kStep);
}

} // namespace kelmora
