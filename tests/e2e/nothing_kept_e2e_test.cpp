// SPDX-License-Identifier: MIT
// The real executable with a home and XDG folders of its own: a run that opens and cancels both
// dialogs leaves no file behind for the next run.
#include "tests/support/xvfb_session.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace kelmora {
namespace {

// Every file and folder under `root`, as paths relative to it.
QStringList everythingUnder(const QString& root) {
    QStringList found;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        found << QDir(root).relativeFilePath(it.next());
    }
    found.sort();
    return found;
}

TEST(NothingKeptEndToEnd, ARunThatCancelsBothDialogsLeavesNoFileInHomeOrTheXdgFolders) {
    QTemporaryDir root;
    const QStringList folders{"cache", "config", "data", "home", "state"};
    for (const QString& folder : folders) {
        ASSERT_TRUE(QDir(root.path()).mkdir(folder));
    }
    QProcessEnvironment fresh;
    fresh.insert("HOME", root.filePath("home"));
    fresh.insert("XDG_CONFIG_HOME", root.filePath("config"));
    fresh.insert("XDG_CACHE_HOME", root.filePath("cache"));
    fresh.insert("XDG_DATA_HOME", root.filePath("data"));
    fresh.insert("XDG_STATE_HOME", root.filePath("state"));

    testing::XvfbSession x;
    ASSERT_TRUE(x.running()) << "Xvfb did not start";
    QProcess program;
    const QString window = x.startWithWindow(program, KELMORA_EXECUTABLE, "Kelmora", fresh);
    ASSERT_FALSE(window.isEmpty());
    QThread::msleep(300); // first paint

    struct Dialog {
        QPoint button;
        QString title;
    };
    for (const Dialog& dialog : {Dialog{{193, 186}, "Open"}, Dialog{{193, 221}, "Save As"}}) {
        ASSERT_TRUE(x.clickAt(window, dialog.button));
        ASSERT_FALSE(x.waitForFocusedWindow(dialog.title).isEmpty()) << dialog.title.toStdString();
        ASSERT_TRUE(x.key("Escape"));
        ASSERT_TRUE(x.waitForNoWindow(dialog.title)) << dialog.title.toStdString();
    }
    ASSERT_TRUE(x.run(SEND_CLOSE_REQUEST, {window}).has_value());
    ASSERT_TRUE(program.waitForFinished(15000)) << "the close request did not end the program";
    EXPECT_EQ(program.exitCode(), 0);

    EXPECT_EQ(everythingUnder(root.path()).join(' ').toStdString(),
              folders.join(' ').toStdString());
}

} // namespace
} // namespace kelmora
