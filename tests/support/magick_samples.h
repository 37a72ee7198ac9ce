// SPDX-License-Identifier: MIT
// Programs run as child processes by the tests that hold the converter to other tools: above all
// ImageMagick's convert, whose decode of a picture is the reference for the readers' pixels.
#pragma once

#include "tests/support/program_run.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <filesystem>

namespace kelmora::testing {

using Finished = ProgramEnd;

inline Finished run(const QString& program, const QStringList& arguments) {
    return runProgram(program, arguments);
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
