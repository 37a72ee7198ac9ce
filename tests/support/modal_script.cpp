// SPDX-License-Identifier: MIT
#include "tests/support/modal_script.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>

namespace kelmora::testing {

ModalScript::ModalScript(std::vector<Step> steps)
    : steps_(std::move(steps)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    timer_.start(5);
}

void ModalScript::tick() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible() || modal == last_.data() ||
        next_ >= steps_.size()) {
        return;
    }
    last_ = modal;
    // Queued, so that a step that opens another modal loop does not block this timer (Qt does
    // not fire a timer again while its slot is still running).
    QTimer::singleShot(0, modal, [this, modal, index = next_++] { steps_[index](modal, *this); });
}

ModalScript::Step ModalScript::typeAndAccept(const QString& name) {
    return [name](QWidget* modal, ModalScript&) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr) << "expected a file dialog";
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        // Typed into the focused name field, as a user does: the typed name then wins over a
        // file still selected in the list.
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        edit->setFocus();
        edit->selectAll();
        edit->insert(name); // as typed (QTest's key clicks take ASCII only)
        QTest::keyClick(edit, Qt::Key_Return);
    };
}

ModalScript::Step ModalScript::cancel() {
    return [](QWidget* modal, ModalScript&) {
        auto* dialog = qobject_cast<QDialog*>(modal);
        ASSERT_NE(dialog, nullptr) << "expected a dialog";
        dialog->reject();
    };
}

ModalScript::Step ModalScript::answer(QMessageBox::StandardButton button) {
    return [button](QWidget* modal, ModalScript& script) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr) << "expected a message box";
        script.messages_ << box->text();
        box->button(button)->click();
    };
}

} // namespace kelmora::testing
