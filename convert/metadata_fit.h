// SPDX-License-Identifier: MIT
// Which of a source's metadata a JPEG can carry.
#pragma once

#include "convert/readers/row_source.h"

namespace kelmora::convert {

// Drops an ICC profile that does not describe the JPEG's colours (an RGB profile for a colour
// JPEG, a grey one for a grey JPEG): a mismatched profile is worse than none. A profile that
// does not parse, or is too large for the markers that hold one, is dropped too.
void keepWhatFits(Metadata& metadata, bool grayscale);

} // namespace kelmora::convert
