// SPDX-License-Identifier: MIT
// Drives modal dialogs as a user would: each time a new modal widget becomes active, the next
// step of the script runs on it (type a file name and accept, cancel, answer a question).
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace kelmora::testing {

class ModalScript {
public:
    using Step = std::function<void(QWidget* modal, ModalScript& script)>;

    explicit ModalScript(std::vector<Step> steps);

    // Steps not run yet.
    std::size_t pending() const { return steps_.size() - next_; }
    // The texts of the message boxes met, in order.
    const QStringList& messages() const { return messages_; }

    static Step typeAndAccept(const QString& name);
    static Step cancel();
    static Step answer(QMessageBox::StandardButton button);

private:
    void tick();

    std::vector<Step> steps_;
    std::size_t next_ = 0;
    QPointer<QWidget> last_;
    QStringList messages_;
    QTimer timer_;
};

} // namespace kelmora::testing
