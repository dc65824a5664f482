// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs in and out of the journal's tables, with bound values only: a name
// like "'); DROP TABLE runs; --" is kept as typed and harms nothing.

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include <vector>

#include "journal/run.h"

namespace journal {

struct StoredRun {
    Run run;
    Stamp stamp;
};

// Whether the answers' times go with them: a server made before they were
// kept has no column for them, and gets the runs without.
enum class AnswerTimes { Kept, Left };

// Inserts the run and its answers in one transaction.  A run whose
// identifier is there already is left as it is (ON CONFLICT DO NOTHING on its key), so
// sending a run twice stores it once.
// `error`, when given, receives the failed statement's error.
bool InsertRun(QSqlDatabase db, const StoredRun& stored, QString* problem, QSqlError* error = nullptr,
               AnswerTimes times = AnswerTimes::Kept);
// The same statements inside a transaction the caller has begun: on
// success the caller commits or rolls back; a failure is rolled back here.
bool InsertRunInTransaction(QSqlDatabase db, const StoredRun& stored, QString* problem, QSqlError* error = nullptr,
                            AnswerTimes times = AnswerTimes::Kept);

// Local journal: the runs not yet marked delivered nor refused, oldest
// first, at most `limit`.
bool Undelivered(QSqlDatabase db, int limit, std::vector<StoredRun>* runs, QString* problem);
bool MarkDelivered(QSqlDatabase db, const std::string& runId, QString* problem);

}  // namespace journal
