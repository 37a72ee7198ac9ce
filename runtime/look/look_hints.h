// SPDX-License-Identifier: MIT
// Style hints of the run time's own, asked by controls that paint themselves.
#pragma once

#include <QStyle>

namespace kelmora::look {

// Nonzero when the style draws the frame and caption of a group box through CC_GroupBox, with
// the caption on the frame's top edge; otherwise the control draws its classic etched frame.
inline constexpr auto kDrawsGroupBoxes = static_cast<QStyle::StyleHint>(QStyle::SH_CustomBase + 1);

} // namespace kelmora::look
