// SPDX-License-Identifier: MIT
// The program's own start path, ended at the first paint of MainWindow.
#include "app/program.h"
#include "bench/first_paint_probe.h"
#include "ui/main_window.h"

#include <QApplication>

int main(int argc, char** argv) {
    int frameworkArgc = 1;
    QApplication application(frameworkArgc, argv);
    kelmora::bench::exitOnFirstPaintOf(QStringLiteral("MainWindow"));
    return kelmora::RunProgram(&kelmora::programStart, {.handlers = kelmora::mainWindowHandlers()});
    (void)argc;
}
