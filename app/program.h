// SPDX-License-Identifier: MIT
// The program's spine: start-up, the exit routine and the one global it keeps.
#pragma once

#include "runtime/runtime.h"
#include "ui/program_globals.h"

namespace kelmora {

// Starts the run time, shows MainWindow and runs the message loop; returns 0 at the end.
int programStart();
// The exit routine: gives back g_snapshot.
void releaseGlobals();

} // namespace kelmora
