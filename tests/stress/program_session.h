// SPDX-License-Identifier: MIT
// The real program under the soak and the monkey: started on a private X server with its standard
// error kept in a file, watched through /proc and X (its memory, its windows, sanitizer reports).
#pragma once

#include "tests/support/xvfb_session.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <optional>

namespace kelmora::stress {

class ProgramSession {
public:
    // `command` runs the program: its first word is the executable, the program's path may be
    // preceded by a wrapper (the monkey's sandbox). `pidFile`, if set, is where the wrapper
    // writes the program's own process id.
    ProgramSession(const testing::XvfbSession& x, const QStringList& command,
                   const QProcessEnvironment& extra, const QString& pidFile = {});
    ~ProgramSession();
    ProgramSession(const ProgramSession&) = delete;
    ProgramSession& operator=(const ProgramSession&) = delete;

    // The main window's id, empty when it never came.
    const QString& window() const { return window_; }
    bool alive() const;
    qint64 pid() const { return pid_; }
    // Resident memory, from /proc; zeros when the process is gone. `own` is what the program
    // itself holds (anonymous and shared memory); the rest of `total` are pages of mapped files,
    // libraries and fonts, which move by hundreds of KiB either way as code paths and glyphs are
    // first used and the kernel reclaims them.
    struct Resident {
        std::uint64_t total = 0;
        std::uint64_t own = 0;
    };
    Resident resident() const;
    // The program's visible top-level windows other than the main one (dialogs, message boxes,
    // menus).
    QStringList otherWindows() const;
    // Closes every dialog and menu with Esc, one at a time, each only once it is seen to be open,
    // so that no Esc reaches the main window (which Esc closes). False when one stays open.
    bool closeOtherWindows() const;
    // The first sanitizer report in the program's standard error so far, or nothing.
    std::optional<QString> sanitizerReport() const;
    // Closes the main window with Esc and waits for the program to end: its exit code, or
    // nothing when it did not end normally.
    std::optional<int> close();

private:
    const testing::XvfbSession& x_;
    QTemporaryDir logFolder_;
    QProcess process_;
    QString window_;
    qint64 pid_ = 0;
};

} // namespace kelmora::stress
