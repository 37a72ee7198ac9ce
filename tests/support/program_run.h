// SPDX-License-Identifier: MIT
// Another program run to its end as a child process, for tests that hold the converter's output
// to a peer program's (cjpeg, ImageMagick).
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace kelmora::testing {

struct ProgramEnd {
    // -1 where the program did not start, did not end within a minute, or crashed.
    int status = -1;
    QByteArray out;
    QByteArray err;
};

inline ProgramEnd runProgram(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(10000) || !process.waitForFinished(60000) ||
        process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished(5000);
        return {};
    }
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

inline bool installed(const char* program) {
    return !QStandardPaths::findExecutable(program).isEmpty();
}

} // namespace kelmora::testing
