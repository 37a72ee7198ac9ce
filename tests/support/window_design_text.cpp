// SPDX-License-Identifier: MIT
#include "tests/support/window_design_text.h"

#include <QFile>
#include <gtest/gtest.h>

namespace kelmora::testing {

// Reads the design from the Qt resource; when the resource cannot be opened the test is marked
// failed and the text comes back empty.
QByteArray shippedDesign() {
    QFile file(QStringLiteral(":/designs/main_window.json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

QByteArray designWith(const QByteArray& from, const QByteArray& to) {
    return designWith(shippedDesign(), from, to);
}

// The design is taken by value so that replace can change this copy; the check comes first so that
// a missing `from` is reported with its own text.
QByteArray designWith(QByteArray design, const QByteArray& from, const QByteArray& to) {
    EXPECT_TRUE(design.contains(from)) << from.constData();
    return design.replace(from, to);
}

} // namespace kelmora::testing
