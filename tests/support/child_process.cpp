// SPDX-License-Identifier: MIT
#include "tests/support/child_process.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

namespace kelmora::testing {

std::unique_ptr<QApplication> makeChildApplication() {
    // argc and argv are static because QApplication keeps references to them for as long as it
    // lives, so they must outlive the object returned here.
    static int argc = 1;
    static char name[] = "kelmora-test";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QApplication>(argc, argv);
}

namespace {
// Holds the one shared application behind a function, so sharedApplication and
// destroySharedApplication always reach the same object.
std::unique_ptr<QApplication>& sharedSlot() {
    static std::unique_ptr<QApplication> application;
    return application;
}
} // namespace

QApplication& sharedApplication() {
    // An application is made only while the slot is empty, so repeated calls return the same one;
    // a call after destroySharedApplication makes a fresh application.
    if (!sharedSlot()) {
        sharedSlot() = makeChildApplication();
    }
    return *sharedSlot();
}

void destroySharedApplication() {
    sharedSlot().reset();
}

void answerFatalBoxExpecting(const std::string& expectedText) {
    // The timer's parent is the current application instance, so an application must already exist
    // when this is called; the watcher then polls every 10 ms.
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, [timer, expectedText] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            // Only the fatal error box: ownerless or captioned as it is, never a dialog's own.
            if (box == nullptr || !box->isVisible() ||
                (box->parentWidget() != nullptr && box->windowTitle() != QStringLiteral("错误"))) {
                continue;
            }
            // The timer is stopped before the checks so that a later tick cannot inspect and
            // report the same box a second time.
            timer->stop();
            const QString expected = QString::fromStdString(expectedText);
            const bool titleOk = box->windowTitle() == QStringLiteral("错误");
            const bool iconOk = box->icon() == QMessageBox::Critical;
            const bool buttonsOk = box->standardButtons() == QMessageBox::Ok;
            const bool textOk = box->text() == expected;
            const bool ownerless = box->parentWidget() == nullptr;
            // Each check prints ok or WRONG, except the text, whose mismatch prints the box's own
            // text, HTML-escaped, so the stderr line shows exactly what appeared.
            std::fprintf(stderr, "fatal-box title=%s icon=%s buttons=%s owner=%s text=%s\n",
                         titleOk ? "ok" : "WRONG", iconOk ? "ok" : "WRONG",
                         buttonsOk ? "ok" : "WRONG", ownerless ? "none" : "WRONG",
                         textOk ? "ok" : qPrintable(box->text().toHtmlEscaped()));
            box->button(QMessageBox::Ok)->click();
            return;
        }
    });
    timer->start(10);
}

void failAfterMilliseconds(int milliseconds) {
    QTimer::singleShot(milliseconds, [] {
        std::fputs("child timed out\n", stderr);
        // _Exit ends the process at once, without destructors or atexit handlers.
        std::_Exit(77);
    });
}

} // namespace kelmora::testing
