// SPDX-License-Identifier: GPL-3.0-or-later
#include "roster/dates.h"

#include <QRegularExpression>
#include <QString>

namespace report {

namespace {

// Both patterns are built during static initialization, so neither function below may be called
// from another file's static initializer.
const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
const QRegularExpression russian(QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})$"));

}  // namespace

bool HasDateForm(QStringView text) {
    const QString trimmed = text.trimmed().toString();
    return iso.match(trimmed).hasMatch() || russian.match(trimmed).hasMatch();
}

QDate ParseDate(QStringView text) {
    const QString trimmed = text.trimmed().toString();
    // Hyphens or dots tell the forms apart, so at most one matches. 31.02.2026 has the form, but
    // QDate(2026, 2, 31) is invalid, as is the result for other text.
    if (const auto m = iso.match(trimmed); m.hasMatch())
        return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (const auto m = russian.match(trimmed); m.hasMatch())
        return QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    return QDate();
}

}  // namespace report
