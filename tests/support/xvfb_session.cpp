// SPDX-License-Identifier: MIT
#include "tests/support/xvfb_session.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

namespace kelmora::testing {

// Leaves display_ empty, and so running() false, when Xvfb has not started within 5 s or has
// printed no display number within 10 s; every later call then targets an empty DISPLAY.
XvfbSession::XvfbSession() {
    // -displayfd 1: the server picks a free display and writes its number to stdout. -noreset:
    // by default the server resets when its last client leaves (an xdotool the tests run to
    // poll), and a program that connects during the reset loses its display.
    server_.start(
        "Xvfb", {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"});
    if (!server_.waitForStarted(5000)) {
        return;
    }
    if (server_.waitForReadyRead(10000)) {
        // With -displayfd 1 the first line on standard output is the display number alone; trimmed
        // drops its newline, so "99\n" becomes the display ":99".
        const QString number = QString::fromLatin1(server_.readLine()).trimmed();
        if (!number.isEmpty()) {
            display_ = ":" + number;
        }
    }
}

XvfbSession::~XvfbSession() {
    // Asks the server to end first, and kills it only when it is still running five seconds later.
    server_.terminate();
    if (!server_.waitForFinished(5000)) {
        server_.kill();
        server_.waitForFinished(2000);
    }
}

QProcessEnvironment XvfbSession::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // test_main sets QT_QPA_PLATFORM to offscreen for the test binary itself; a child that
    // inherited it would draw nowhere and never show a window on this server.
    env.remove("QT_QPA_PLATFORM");
    env.insert("DISPLAY", display_);
    // Qt's dialogs in English whatever the machine's locale, so that tests can find them by
    // their captions.
    env.insert("LC_ALL", "C.UTF-8");
    // Sanitizer builds of the program: the same third-party leak suppressions as the tests.
    env.insert("LSAN_OPTIONS", "suppressions=" KELMORA_LSAN_SUPPRESSIONS ":print_suppressions=0");
    return env;
}

std::optional<QString> XvfbSession::run(const QString& program, const QStringList& arguments,
                                        int timeoutMs) const {
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(program, arguments);
    // A timeout, a crash and a nonzero exit all give nullopt, and the process is killed so that it
    // does not outlive this QProcess. An exit of 0 with no output gives an empty string, not
    // nullopt.
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        process.kill();
        process.waitForFinished(1000);
        return std::nullopt;
    }
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

QString XvfbSession::startWithWindow(QProcess& program, const QString& executable,
                                     const QString& title, const QProcessEnvironment& extra) const {
    QProcessEnvironment env = environment();
    // insert replaces a name that is already there, so `extra` wins over the session's own values,
    // LC_ALL included.
    for (const QString& name : extra.keys()) {
        env.insert(name, extra.value(name));
    }
    program.setProcessEnvironment(env);
    program.start(executable, {});
    // Only the start is waited for here; the window then has waitForWindow's default 15 s to
    // appear.
    if (!program.waitForStarted(5000)) {
        return {};
    }
    return waitForWindow(title);
}

QString XvfbSession::waitForWindow(const QString& title, int timeoutMs) const {
    // Time is counted in 100 ms steps and leaves out how long each xdotool run takes, so the real
    // wait is longer than timeoutMs: 15000 allows up to 150 searches.
    for (int waited = 0; waited < timeoutMs; waited += 100) {
        const QString found =
            run("xdotool", {"search", "--onlyvisible", "--name", "^" + title + "$"}).value_or("");
        if (!found.isEmpty()) {
            // xdotool prints one id per line; only the first is returned.
            return found.section('\n', 0, 0);
        }
        QThread::msleep(100);
    }
    return {};
}

QString XvfbSession::waitForFocusedWindow(const QString& title, int timeoutMs) const {
    const QString window = waitForWindow(title, timeoutMs);
    // The loop runs only when a window was found, and gets a full timeoutMs of its own, so the
    // whole call can take about twice the timeout.
    for (int waited = 0; !window.isEmpty() && waited < timeoutMs; waited += 100) {
        // The focused id must equal the found id exactly, as the strings xdotool prints.
        if (run("xdotool", {"getwindowfocus"}).value_or("") == window) {
            return window;
        }
        QThread::msleep(100);
    }
    return {};
}

int XvfbSession::windowsNamed(const QString& title) const {
    // One search that finds nothing is not enough: xdotool misses a window now and then while
    // another one is being made (a dialog's question, say).
    constexpr int kSearchesForNone = 5;
    // Returns at the first search that finds anything; 0 only after five empty searches, four 100
    // ms sleeps between them.
    for (int search = 0; search < kSearchesForNone; ++search) {
        if (search > 0) {
            QThread::msleep(100);
        }
        const std::optional<QString> found =
            run("xdotool", {"search", "--onlyvisible", "--name", "^" + title + "$"});
        if (found && !found->isEmpty()) {
            // The output is trimmed and holds one id per line, so the count is the newlines plus
            // one: "12\n34" gives 2.
            return static_cast<int>(found->count('\n')) + 1;
        }
    }
    return 0;
}

bool XvfbSession::waitForNoWindow(const QString& title, int timeoutMs) const {
    for (int waited = 0; waited < timeoutMs; waited += 100) {
        // Each round may itself take five searches, so the wait runs well past timeoutMs before
        // false.
        if (windowsNamed(title) == 0) {
            return true;
        }
        QThread::msleep(100);
    }
    return false;
}

} // namespace kelmora::testing

namespace kelmora::testing {

QImage XvfbSession::screenshot() const {
    // The process id in the name keeps test binaries that run at the same time from writing over
    // each other's screenshot.
    const QString file = QDir::temp().filePath(
        QStringLiteral("kelmora-screen-%1.png").arg(QCoreApplication::applicationPid()));
    // ImageMagick's import grabs the root window, that is the whole screen, into the PNG.
    if (!run("import", {"-window", "root", file})) {
        return {};
    }
    QImage image(file);
    QFile::remove(file);
    // A file that failed to load gives a null image, and converting a null image gives null again.
    return image.convertToFormat(QImage::Format_RGB32);
}

QPoint XvfbSession::windowOrigin(const QString& window) const {
    const QString shell = run("xdotool", {"getwindowgeometry", "--shell", window}).value_or("");
    // (-1, -1) remains for any coordinate missing from the output, both of them when xdotool
    // failed and the text is empty.
    QPoint origin(-1, -1);
    for (const QString& line : shell.split('\n')) {
        // With --shell xdotool prints lines such as "X=12"; only the X and Y lines are read,
        // WIDTH, HEIGHT and the rest ignored.
        if (line.startsWith("X=")) {
            origin.setX(line.mid(2).toInt());
        } else if (line.startsWith("Y=")) {
            origin.setY(line.mid(2).toInt());
        }
    }
    return origin;
}

bool XvfbSession::clickAt(const QString& window, const QPoint& point) const {
    // --window makes the coordinates relative to the window, and button 1 is the left button; true
    // only when xdotool exited with 0.
    return run("xdotool", {"mousemove", "--window", window, QString::number(point.x()),
                           QString::number(point.y()), "click", "1"})
        .has_value();
}

bool XvfbSession::type(const QString& text) const {
    QStringList unmapped;
    // toUcs4 gives one value per character, even for those outside the Basic Multilingual Plane.
    for (const char32_t character : text.toUcs4()) {
        // An X keysym by code point, at least four upper-case hex digits: 'é', 0xE9, gives
        // "U00E9".
        const QString keysym =
            "U" +
            QString::number(static_cast<uint>(character), 16).toUpper().rightJustified(4, '0');
        // ASCII is left to xdotool's own keymap; a character that repeats gets one key only.
        if (character > 0x7F && !unmapped.contains(keysym)) {
            unmapped << keysym;
        }
    }
    if (!unmapped.isEmpty()) {
        // Keys with no symbol at all ("keycode 93 ="), above the reserved first keycode.
        QStringList freeKeys;
        for (const QString& line : run("xmodmap", {"-pke"}).value_or("").split('\n')) {
            // simplified turns "keycode  93 =" into three fields; a key with symbols has more than
            // three and is skipped.
            const QStringList fields = line.simplified().split(' ');
            // Keycode 8 and those below it are never taken.
            if (fields.size() == 3 && fields[2] == QLatin1String("=") && fields[1].toInt() > 8) {
                freeKeys << fields[1];
            }
        }
        // With too few free keys nothing at all is typed, not even the ASCII part.
        if (freeKeys.size() < unmapped.size()) {
            return false;
        }
        QStringList expressions;
        for (qsizetype i = 0; i < unmapped.size(); ++i) {
            // The i-th free key gets the i-th missing character, all in one xmodmap call.
            expressions << "-e" << QStringLiteral("keycode %1 = %2").arg(freeKeys[i], unmapped[i]);
        }
        if (!run("xmodmap", expressions)) {
            return false;
        }
        QThread::msleep(200); // the client takes the new keymap
    }
    // 20 ms between keys; the text is passed unchanged, now that every non-ASCII character has its
    // own key.
    return run("xdotool", {"type", "--delay", "20", text}).has_value();
}

bool XvfbSession::key(const QString& name) const {
    return run("xdotool", {"key", name}).has_value();
}

} // namespace kelmora::testing
