// SPDX-License-Identifier: MIT
#include "tests/stress/program_session.h"

#include <QFile>
#include <QThread>

namespace kelmora::stress {
namespace {

// Bounds, in milliseconds, both the wait for the process to start and the wait after a kill in the
// destructor.
constexpr int kWaitMs = 15000;

} // namespace

// When the start fails, the constructor returns early with `window_` empty and `pid_` at 0, so
// `resident()` gives zeros and `alive()` is false.
ProgramSession::ProgramSession(const testing::XvfbSession& x, const QStringList& command,
                               const QProcessEnvironment& extra, const QString& pidFile)
    : x_(x) {
    // Standard error goes to a file in the session's own temporary folder, so `sanitizerReport()`
    // can read it at any time, even after the process is gone.
    process_.setStandardErrorFile(logFolder_.filePath("stderr"));
    process_.setStandardOutputFile(QProcess::nullDevice());
    QProcessEnvironment environment = x.environment();
    // `insert` replaces a name the X environment already has, so `extra` wins over it.
    for (const QString& name : extra.keys()) {
        environment.insert(name, extra.value(name));
    }
    process_.setProcessEnvironment(environment);
    // Needs a non-empty `command`, because `first()` is read without a check.
    process_.start(command.first(), command.mid(1));
    if (!process_.waitForStarted(kWaitMs)) {
        return;
    }
    window_ = x.waitForWindow("Kelmora");
    pid_ = process_.processId();
    // Under a wrapper, `processId()` is the wrapper's id. The file is read only after the window
    // came, and an unreadable file or a non-number gives 0.
    if (!pidFile.isEmpty()) {
        QFile file(pidFile);
        pid_ = file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
    }
}

// After `close()` the process has usually ended already, so the kill only covers a program still
// running.
ProgramSession::~ProgramSession() {
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(kWaitMs);
    }
}

bool ProgramSession::alive() const {
    // Requires both checks: the process state covers only what was started, possibly a wrapper,
    // while `resident()` checks that `pid_` still has a /proc entry.
    return process_.state() == QProcess::Running && resident().total > 0;
}

ProgramSession::Resident ProgramSession::resident() const {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid_));
    Resident resident;
    if (pid_ <= 0 || !status.open(QIODevice::ReadOnly)) {
        return resident;
    }
    // A line such as "VmRSS:   2048 kB" is cut after the colon and trimmed, and its first word is
    // taken: 2048 becomes 2097152 bytes.
    auto kibibytes = [](const QByteArray& line) {
        return line.mid(line.indexOf(':') + 1).trimmed().split(' ').first().toULongLong() * 1024;
    };
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            resident.total = kibibytes(line);
        } else if (line.startsWith("RssAnon:") || line.startsWith("RssShmem:")) {
            resident.own += kibibytes(line);
        }
    }
    return resident;
}

QStringList ProgramSession::otherWindows() const {
    // A failed xdotool run counts as no windows, so the list comes back empty.
    const QString found =
        x_.run("xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid_)})
            .value_or(QString());
    QStringList others;
    for (const QString& id : found.split('\n', Qt::SkipEmptyParts)) {
        if (id != window_) {
            others << id;
        }
    }
    return others;
}

bool ProgramSession::closeOtherWindows() const {
    // Makes at most 20 rounds. A window that outlives its Esc is still the last one, so the next
    // round tries it again.
    for (int round = 0; round < 20; ++round) {
        const QStringList others = otherWindows();
        if (others.isEmpty()) {
            return true;
        }
        // The newest window is the one that has the keyboard.
        const QString top = others.last();
        x_.run("xdotool", {"windowfocus", "--sync", top});
        x_.key("Escape");
        // Polls in 100 ms steps for up to 3 s, until the window is gone, before the next round
        // looks for windows again.
        for (int waited = 0; waited < 3000 && otherWindows().contains(top); waited += 100) {
            QThread::msleep(100);
        }
    }
    return otherWindows().isEmpty();
}

std::optional<QString> ProgramSession::sanitizerReport() const {
    QFile log(logFolder_.filePath("stderr"));
    if (!log.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QString text = QString::fromLocal8Bit(log.readAll());
    // The first mark in this list that appears anywhere wins, not the mark that comes earliest in
    // the text.
    for (const QString& mark :
         {QStringLiteral("ERROR: AddressSanitizer"), QStringLiteral("ERROR: LeakSanitizer"),
          QStringLiteral("runtime error:"), QStringLiteral("ERROR: UndefinedBehaviorSanitizer")}) {
        const qsizetype at = text.indexOf(mark);
        if (at >= 0) {
            // Gives up to 4000 characters, starting 200 characters before the mark, or at the
            // start when the mark is nearer.
            return text.mid(std::max<qsizetype>(0, at - 200), 4000);
        }
    }
    return std::nullopt;
}

std::optional<int> ProgramSession::close() {
    // While a dialog stays open, nothing is sent and the process keeps running, so the destructor
    // kills it.
    if (!closeOtherWindows()) {
        return std::nullopt;
    }
    x_.run("xdotool", {"windowfocus", "--sync", window_});
    x_.key("Escape");
    // A crash, or no end within 60 s, gives nothing instead of an exit code.
    if (!process_.waitForFinished(60000) || process_.exitStatus() != QProcess::NormalExit) {
        return std::nullopt;
    }
    return process_.exitCode();
}

} // namespace kelmora::stress
