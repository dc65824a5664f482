// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Russian words the report writes after a number: 1 попытка,
// 2 попытки, 5 попыток, 11 попыток, 21 попытка.

#include <QString>

namespace report {

// The form of a noun after the number n: `one` (1, 21), `few` (2 to 4, 22),
// `many` (5 to 20, 25, 11 to 14 of every hundred).
QString Plural(qint64 n, const QString& one, const QString& few, const QString& many);

// "5 попыток": the number, `blank`, and the word for attempts in its form.
QString Attempts(qint64 n, QChar blank = u' ');

}  // namespace report
