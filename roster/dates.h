// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A date as a teacher writes it on the command line: 2026-09-01, or
// 01.09.2026 as Russian documents write it (1.9.2026 too).

#include <QDate>
#include <QStringView>

namespace report {

// The date, or an invalid QDate when `text` is neither form of a real date
// (blanks at the ends are allowed).
QDate ParseDate(QStringView text);
// Whether `text` is written in one of those forms, whether or not the
// calendar has that day (31.02.2026 is; 05/10/2026 is not).
bool HasDateForm(QStringView text);

}  // namespace report
