// SPDX-License-Identifier: MIT
// For in-process benchmarks: the offscreen platform, and MainWindow loaded from its design.
#pragma once

#include <QByteArray>
#include <QWidget>
#include <QtGlobal>

namespace kelmora::bench {

// Call before the QApplication is made.
inline void useOffscreenPlatform() {
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
}

// Starts the run time and loads MainWindow; returns its widget.
QWidget* loadMainWindow();

} // namespace kelmora::bench
