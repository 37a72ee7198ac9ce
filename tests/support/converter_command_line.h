// SPDX-License-Identifier: MIT
// kelmora-convert run for real, as a child process, in a folder of small sources. The binary
// that includes this defines KELMORA_CONVERT as the converter's path.
#pragma once

#include "convert/convert_image_file.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/temporary_folder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace kelmora::testing {

struct Settings {
    int grayscale = 0;
    int quality = 75;
    int optimize = 1;
    int smoothing = 0;
};

struct Finished {
    int status = -1;
    QByteArray out;
    // Standard error without the summary that ends a run into a folder.
    QByteArray err;
    QByteArray summary;
    // The signal that ended the process, where one did (status is then -1).
    int signal = 0;
};

// A run into a folder ends with "kelmora-convert: N converted, N damaged, N skipped, N failed in
// T".
inline Finished withSummaryApart(int status, QByteArray out, QByteArray err) {
    static const QRegularExpression kSummary("kelmora-convert: \\d+ converted, \\d+ damaged, \\d+ "
                                             "skipped, \\d+ failed in [0-9.:]+( s)?\n$");
    const QRegularExpressionMatch match = kSummary.match(err);
    QByteArray summary;
    if (match.hasMatch() &&
        (match.capturedStart() == 0 || err[match.capturedStart() - 1] == '\n')) {
        summary = err.mid(match.capturedStart());
        err.chop(summary.size());
    }
    return {status, std::move(out), std::move(err), std::move(summary)};
}

inline QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// A folder of sources, with an empty output folder `out` and an empty temporary folder that
// the converter is given as TMPDIR.
class ConverterCommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        ASSERT_TRUE(QDir(path()).mkpath("out"));
        ASSERT_TRUE(QDir(path()).mkpath("tmp"));
        ASSERT_TRUE(QDir(path()).mkpath("reference"));
        folder_.put(
            "rose.bmp", testing::bmp24(37, 23, [](int x, int y) {
                return Rgb{static_cast<std::uint8_t>(7 * x), static_cast<std::uint8_t>(11 * y), 90};
            }));
        folder_.put("leaf.png", testing::pngRgb(19, 29, [](int x, int y) {
                        return Rgb{40, static_cast<std::uint8_t>(8 * x + y),
                                   static_cast<std::uint8_t>(9 * y)};
                    }));
        ASSERT_TRUE(QFile::copy(path("rose.bmp"), path("-dash.bmp")));
        QFile notes(path("notes.txt"));
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("these are words, not a picture\n");
        notes.close();
        ASSERT_TRUE(QFile::copy(path("notes.txt"), path("readonly.jpg")));
        ASSERT_EQ(::chmod(QFile::encodeName(path("readonly.jpg")).constData(), 0444), 0);
        ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe")).constData(), 0600), 0);
    }

    QString path(const QString& name = {}) const { return folder_.filePath(name); }

    // The child runs in the folder, so names in its arguments are relative to it.
    Finished run(const std::vector<std::string>& arguments, const QString& standardInput = {},
                 const std::function<void()>& inChild = {},
                 const QList<std::pair<QString, QString>>& variables = {}) const {
        QStringList list;
        for (const std::string& argument : arguments) {
            list << QString::fromStdString(argument);
        }
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TMPDIR", path("tmp"));
        for (const auto& [name, value] : variables) {
            environment.insert(name, value);
        }
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(path());
        if (inChild) {
            process.setChildProcessModifier(inChild);
        }
        process.start(program_, list);
        if (!process.waitForStarted(10000)) {
            return {};
        }
        if (!standardInput.isEmpty()) {
            process.write(contentOf(path(standardInput)));
        }
        process.closeWriteChannel();
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished(5000);
            return {};
        }
        const bool signalled = process.exitStatus() != QProcess::NormalExit;
        Finished finished =
            withSummaryApart(signalled ? -1 : process.exitCode(), process.readAllStandardOutput(),
                             process.readAllStandardError());
        // Qt gives a signalled process's signal as its exit code.
        finished.signal = signalled ? process.exitCode() : 0;
        return finished;
    }

    // What ConvertImageFile writes for the source with the settings.
    QByteArray reference(const QString& source, const Settings& settings) {
        const QString target = path("reference/" + QString::number(++references_) + ".jpg");
        const int result = ConvertImageFile(
            QFile::encodeName(path(source)).constData(), QFile::encodeName(target).constData(),
            settings.grayscale, settings.quality, settings.optimize, settings.smoothing);
        EXPECT_EQ(result, kConverted) << source.toStdString();
        return contentOf(target);
    }

    QStringList filesIn(const QString& folder) const {
        return QDir(path(folder)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    testing::TemporaryFolder folder_;
    QString program_ = KELMORA_CONVERT;
    int references_ = 0;
};

} // namespace kelmora::testing
