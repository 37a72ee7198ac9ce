// SPDX-License-Identifier: MIT
// A private X server for end-to-end tests of the real executable.
#pragma once

#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <optional>

namespace kelmora::testing {

class XvfbSession {
public:
    XvfbSession();
    ~XvfbSession();
    XvfbSession(const XvfbSession&) = delete;
    XvfbSession& operator=(const XvfbSession&) = delete;

    bool running() const { return !display_.isEmpty(); }
    const QString& display() const { return display_; }
    // The environment for a client of this server (the offscreen platform removed).
    QProcessEnvironment environment() const;
    // Runs a command against this server: its standard output, or nothing when it failed.
    std::optional<QString> run(const QString& program, const QStringList& arguments,
                               int timeoutMs = 15000) const;
    // Starts a program (set up by the caller, its working directory say) as a client of this
    // server, with `extra` added to its environment, and waits for its window named exactly
    // `title`: the window's id, or empty when the program or its window did not come.
    QString startWithWindow(QProcess& program, const QString& executable, const QString& title,
                            const QProcessEnvironment& extra = {}) const;
    // The id of the first window whose name is exactly `title`, waiting up to the timeout.
    QString waitForWindow(const QString& title, int timeoutMs = 15000) const;
    // A window named exactly `title` once it also has the keyboard focus, so that what is typed
    // next reaches it: its id, or empty at the timeout.
    QString waitForFocusedWindow(const QString& title, int timeoutMs = 15000) const;
    // How many visible windows are named exactly `title`; none only once several searches in a
    // row, 100 ms apart, have found none.
    int windowsNamed(const QString& title) const;
    // Waits until no window is named exactly `title`; false when one still is at the timeout.
    bool waitForNoWindow(const QString& title, int timeoutMs = 15000) const;

    // The whole screen, as the X server has it now.
    QImage screenshot() const;
    // The top-left corner of a window's client area on the screen.
    QPoint windowOrigin(const QString& window) const;
    // Clicks at a point of the window, relative to its client area.
    bool clickAt(const QString& window, const QPoint& point) const;
    // Types text into the focused window, Chinese included. Characters outside the keymap are
    // first given keys of their own: xdotool would otherwise remap a key for each and revert
    // it at once, and a busy client reads the key after the revert and drops the character.
    bool type(const QString& text) const;
    // Presses a key by its X name ("Return", "Escape").
    bool key(const QString& name) const;

private:
    QProcess server_;
    QString display_;
};

} // namespace kelmora::testing
