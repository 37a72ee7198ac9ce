// SPDX-License-Identifier: MIT
// Programs run as child processes by the tests that hold the converter to other tools: above all
// ImageMagick's convert, whose decode of a picture is the reference for the readers' pixels.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <filesystem>

namespace kelmora::testing {

struct Finished {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

inline Finished run(const QString& program, const QStringList& arguments) {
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

inline QString qpath(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// ImageMagick's 8-bit RGB samples of a picture file; `options` go before the output (say, to lay
// alpha over a background).
inline QByteArray samplesOf(const std::filesystem::path& picture, const QStringList& options = {}) {
    return run("convert", QStringList{qpath(picture)} << options << "-depth"
                                                      << "8"
                                                      << "rgb:-")
        .out;
}

} // namespace kelmora::testing
