// SPDX-License-Identifier: MIT
// Files replayed through kelmora-convert as a user runs it, confined, and again with
// --no-sandbox: each must end the same way (exit status and reason, from --log) and give the same
// JPEG bytes. A call a reader needs that the confinement refuses shows up as a difference. The
// binary that includes this defines KELMORA_CONVERT as the converter's path.
#pragma once

#include "tests/support/temporary_folder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kelmora::testing {

struct ReplayRun {
    int status = -1;
    // Each SOURCE's log line without its time, by the SOURCE's name.
    QStringList ends;
    QByteArray standardOutput;
};

inline ReplayRun replayThroughTheConverter(const std::filesystem::path& folder,
                                           const QStringList& arguments,
                                           const QByteArray& standardInput = {}) {
    QProcess process;
    process.setWorkingDirectory(QString::fromStdString(folder.string()));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TMPDIR", QString::fromStdString(folder.string()));
    process.setProcessEnvironment(environment);
    process.start(KELMORA_CONVERT, arguments);
    ReplayRun run;
    if (!process.waitForStarted(10000)) {
        return run;
    }
    process.write(standardInput);
    process.closeWriteChannel();
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished(5000);
        return run;
    }
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.standardOutput = process.readAllStandardOutput();
    QFile log(QString::fromStdString((folder / "run.jsonl").string()));
    if (log.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : log.readAll().split('\n')) {
            QJsonObject end = QJsonDocument::fromJson(line).object();
            end.remove("milliseconds");
            if (!end.isEmpty()) {
                run.ends << QString::fromUtf8(QJsonDocument(end).toJson(QJsonDocument::Compact));
            }
        }
        log.remove();
    }
    run.ends.sort();
    return run;
}

// Every file of `sources` (names in `folder`, or whole paths) in one batch confined, then
// unconfined, into folders of their own; and the first of them through standard input and output,
// both ways.
inline void expectTheSameEndsConfinedAndNot(const std::filesystem::path& folder,
                                            const std::vector<std::string>& sources) {
    QStringList operands;
    for (const std::string& source : sources) {
        operands << QString::fromStdString(source);
    }
    const QStringList batch = QStringList{"--quiet", "--log=run.jsonl", "-d"};
    const ReplayRun confined =
        replayThroughTheConverter(folder, batch + QStringList{"confined"} + operands);
    const ReplayRun free = replayThroughTheConverter(folder, QStringList{"--no-sandbox"} + batch +
                                                                 QStringList{"free"} + operands);
    ASSERT_NE(confined.status, -1) << "the confined run did not end by itself";
    EXPECT_EQ(confined.status, free.status);
    ASSERT_EQ(confined.ends.size(), static_cast<qsizetype>(sources.size()));
    QStringList confinedEnds = confined.ends;
    confinedEnds.replaceInStrings("\"confined/", "\"free/");
    EXPECT_EQ(confinedEnds, free.ends);
    const QDir confinedFolder(QString::fromStdString((folder / "confined").string()));
    const QDir freeFolder(QString::fromStdString((folder / "free").string()));
    const QStringList written = freeFolder.entryList(QDir::Files);
    EXPECT_EQ(confinedFolder.entryList(QDir::Files), written);
    for (const QString& name : written) {
        QFile a(confinedFolder.filePath(name));
        QFile b(freeFolder.filePath(name));
        EXPECT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly) &&
                    a.readAll() == b.readAll())
            << name.toStdString();
    }
    QFile first(QString::fromStdString((folder / sources.front()).string()));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    const QByteArray bytes = first.readAll();
    const ReplayRun streamed = replayThroughTheConverter(folder, {"-", "-"}, bytes);
    const ReplayRun streamedFree =
        replayThroughTheConverter(folder, {"--no-sandbox", "-", "-"}, bytes);
    EXPECT_EQ(streamed.status, streamedFree.status);
    EXPECT_TRUE(streamed.standardOutput == streamedFree.standardOutput);
}

} // namespace kelmora::testing
