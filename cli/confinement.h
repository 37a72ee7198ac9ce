// SPDX-License-Identifier: MIT
// A run confines itself once it holds what it needs (its sources open, standard input spooled,
// the log open, the libraries their readers need loaded) and before the first byte of a picture is
// decoded: from then on a flaw in a decoder reaches only the run's own output folders. Landlock
// takes the file system and the network; a seccomp filter takes the system calls a conversion never
// makes.
//
// The GUI program does not confine itself: it converts one snapshot it has just written, and its
// process needs the display, the dialogs and the user's folders throughout.
#pragma once

#include "cli/landlock_rules.h"

#include <string>
#include <vector>

namespace kelmora::cli {

struct ConfinementPlan {
    // The folders the conversions write their targets into (each target's own, links followed).
    std::vector<std::string> writable;
    // Some target already exists, and may be written in place through a scratch file.
    bool mayWriteInPlace = false;
};

struct Confinement {
    LandlockOutcome landlock;
    bool filterTried = false;
    // Where the filter was tried but not loaded: why (errno).
    int filterError = 0;
};

// Confines this process (every thread for the filter; for Landlock, the calling thread and the
// threads it starts, so it is called before the run starts any). A kernel that offers neither
// leaves the run unconfined; `describe` says how it went.
Confinement confine(const ConfinementPlan& plan);

// Lines for standard error: with `verbose`, how the run is confined; otherwise only a part that
// the kernel offers but that failed.
std::vector<std::string> describe(const Confinement& confinement, bool verbose);

} // namespace kelmora::cli
