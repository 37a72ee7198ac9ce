// The program's spine: start-up, the exit routine and the one global it keeps.
#pragma once

#include "runtime/runtime.h"

namespace kelmora {

// The BMP image of the last save; empty (nullptr) until the first.
extern ByteBlock g_snapshot;

// Starts the run time, shows MainWindow and runs the message loop; returns 0 at the end.
int programStart();
// The exit routine: gives back g_snapshot.
void releaseGlobals();

} // namespace kelmora
