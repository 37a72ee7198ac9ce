// SPDX-License-Identifier: MIT
#include "app/program.h"
#include "ui/main_window.h"

int main(int argc, char** argv) {
    const kelmora::ProgramDefinition program{.handlers = kelmora::mainWindowHandlers()};
    // Passes programStart and a definition holding the main window's handlers to RunProcess,
    // returning its status.
    return kelmora::RunProcess(argc, argv, &kelmora::programStart, program);
}
