// SPDX-License-Identifier: MIT
// The program's one global, written by the save handler and released by the exit routine. The
// program (app/) owns it; the handlers only see this declaration.
#pragma once

#include "runtime/runtime.h"

namespace kelmora {

// The BMP image of the last save; empty (nullptr) until the first.
extern ByteBlock g_snapshot;

} // namespace kelmora
