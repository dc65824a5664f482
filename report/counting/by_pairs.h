// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The counting by pairs, where the runs' bits cannot say them all: one
// plain pass over the answers of the runs counted, each spelling's answers
// sent as one text of numbers, one for each answer, added up here.

#include "report/counting/summary.h"

#include <QSqlQuery>

namespace report {

// An answer as one number: (factor1 * kAnswerCodeBase + factor2) * 2, plus
// 1 when it was wrong.  The pass counts only runs that are not damaged, so
// every factor is one of the table and every product factor1 * factor2.
inline constexpr int kAnswerCodeBase = kTableSize + 1;

// Adds the answers of each spelling that `query` reads (class, surname,
// first name, answers "code code ...") to its pupil.
void TakeAnswersOfEachSpelling(QSqlQuery& query, Counter& counter);

}  // namespace report
