// SPDX-License-Identifier: MIT
// Names of new files that must not outlive the process. Where a new file cannot be made without
// a name, its name is held here while it is written; SIGTERM, SIGINT or SIGHUP then removes it
// before the signal takes its usual course. (A signal that cannot be caught, SIGKILL, is why
// files are made without a name wherever the system allows.)
#pragma once

#include <string>

namespace kelmora::fileio {

// Holds a name until it is let go. False when every slot is taken: the caller then writes
// without the guard, as before.
bool holdPendingName(const std::string& name);
void letGoPendingName(const std::string& name);

} // namespace kelmora::fileio
