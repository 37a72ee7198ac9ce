// SPDX-License-Identifier: MIT
// The real executable under its own X server with a fresh home that has a Pictures folder, and
// the steps of a save through its real dialog.
#pragma once

#include "tests/support/xvfb_session.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>

namespace kelmora::testing {

inline const QPoint kRightButton{209, 50};
inline const QPoint kSaveButton{193, 221};

// Polls every 2 ms, so that a watcher sees a file that lives only briefly.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 15000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QThread::msleep(2);
    }
    return true;
}

class SavingSession : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(x_.running()) << "Xvfb did not start";
        ASSERT_TRUE(QDir(home_.path()).mkdir("Pictures"));
    }
    void TearDown() override {
        program_.terminate();
        program_.waitForFinished(5000);
    }
    void start() {
        QProcessEnvironment extra;
        extra.insert("HOME", home_.path());
        window_ = x_.startWithWindow(program_, KELMORA_EXECUTABLE, "Kelmora", extra);
        ASSERT_FALSE(window_.isEmpty());
        QThread::msleep(300); // first paint
    }
    // The Pictures folder, or a file in it.
    QString pictures(const QString& name = {}) const {
        return QDir(home_.path()).filePath(name.isEmpty() ? "Pictures" : "Pictures/" + name);
    }
    QStringList namesInPictures() const {
        QStringList names =
            QDir(pictures()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        names.sort();
        return names;
    }
    // Clicks "保存图片" and waits for the save dialog, which has the focus in its name field.
    // A loaded machine may drop a click on a window that has only just come up: click again
    // (a click while the modal dialog is up does nothing).
    void openSaveDialog() {
        for (int attempt = 0; attempt < 3; ++attempt) {
            ASSERT_TRUE(x_.clickAt(window_, kSaveButton));
            if (!x_.waitForFocusedWindow("Save As", 5000).isEmpty()) {
                return;
            }
        }
        FAIL() << "the save dialog did not come up";
    }
    void saveAs(const QString& typed) {
        ASSERT_NO_FATAL_FAILURE(openSaveDialog());
        ASSERT_TRUE(x_.type(typed));
        ASSERT_TRUE(x_.key("Return"));
        ASSERT_TRUE(x_.waitForNoWindow("Save As"));
    }

    XvfbSession x_;
    QTemporaryDir home_;
    QProcess program_;
    QString window_;
};

} // namespace kelmora::testing
