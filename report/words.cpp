// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/words.h"

namespace report {

QString Plural(qint64 n, const QString& one, const QString& few, const QString& many) {
    // The teens are tested before the last digit, since 11 ends in 1 and 12 in 2: 111 gives
    // `many`, 121 gives `one`, 0 gives `many`.
    const qint64 tens = n % 100, units = n % 10;
    if (tens >= 11 && tens <= 14) return many;
    if (units == 1) return one;
    if (units >= 2 && units <= 4) return few;
    return many;
}

QString Attempts(qint64 n, QChar blank) {
    return QString::number(n) + blank +
           Plural(n, QStringLiteral("попытка"), QStringLiteral("попытки"), QStringLiteral("попыток"));
}

}  // namespace report
