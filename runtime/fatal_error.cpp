// SPDX-License-Identifier: MIT
// The one way the run time gives up: a box, then the end of the process without the exit routine.
#include "runtime/fatal_error.h"

#include "runtime/runtime.h"
#include "runtime/runtime_state.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <cstdio>
#include <cstdlib>

namespace kelmora {

std::string fatalErrorText(std::string_view message) {
    std::string text = "运行时出错!\r\n\r\n";
    text += "错误信息：";
    text += message;
    text += "\r\n";
    return text;
}

void RaiseFatalError(std::string_view message) {
    static bool raising = false;
    const std::string text = fatalErrorText(message);
    const bool canShowBox = !raising && qobject_cast<QApplication*>(QCoreApplication::instance()) &&
                            QThread::currentThread() == QCoreApplication::instance()->thread();
    raising = true;
    if (canShowBox) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("错误"),
                        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                        QMessageBox::Ok);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    } else {
        std::fputs(text.c_str(), stderr);
    }
    RuntimeState& state = runtimeState();
    state.exitRoutine = nullptr;
    state.designs.clear();
    // The windows and the GUI framework may be in any state here, so the process ends without
    // unwinding them; the system reclaims what they hold.
    std::fflush(nullptr);
    std::_Exit(255);
}

} // namespace kelmora
