// SPDX-License-Identifier: MIT
// The text of the shipped MainWindow design, whole or with one string replaced.
#pragma once

#include <QByteArray>

namespace kelmora::testing {

QByteArray shippedDesign();

// The design with every occurrence of `from` replaced by `to`; the test fails when there is none.
QByteArray designWith(const QByteArray& from, const QByteArray& to);
// The same, in a design that is already changed.
QByteArray designWith(QByteArray design, const QByteArray& from, const QByteArray& to);

} // namespace kelmora::testing
