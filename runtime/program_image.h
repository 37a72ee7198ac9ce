// SPDX-License-Identifier: MIT
// Where the program's constant data lies, so that ReleaseValue can leave literals alone.
#pragma once

namespace kelmora::program_image {

// Records the extent of the loaded program image; later calls do nothing.
void record();
// True when the address lies inside the program's image (its literals and constants).
bool contains(const void* address);

} // namespace kelmora::program_image
