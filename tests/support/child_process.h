// SPDX-License-Identifier: MIT
// Helpers for tests whose body runs in a child process (gtest death tests, "threadsafe" style):
// a fresh QApplication and a watcher that answers the fatal error box.
#pragma once

#include <QApplication>
#include <memory>
#include <string>

namespace kelmora::testing {

// A QApplication for the child; the platform comes from QT_QPA_PLATFORM (offscreen in ctest).
std::unique_ptr<QApplication> makeChildApplication();

// One QApplication shared by the in-process GUI tests of a binary, made on first use and
// destroyed by the test main before it returns (never at static destruction, after Qt's own).
QApplication& sharedApplication();
void destroySharedApplication();

// Watches for the fatal error box; when it appears, prints one line to stderr describing it
// ("fatal-box title=ok icon=ok buttons=ok text=ok", or what differed) and presses OK.
void answerFatalBoxExpecting(const std::string& expectedText);

// Ends the child with status 77 if it is still running after the given time.
void failAfterMilliseconds(int milliseconds);

} // namespace kelmora::testing
