// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Practice sessions written into a journal row by row, as the practice
// window keeps them (the tables of the journal's schema), for the report's
// tests and its benchmark.

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace sample {

struct PracticeAnswerRow {
    int factor1 = 1;
    int factor2 = 1;
    bool right = true;
    std::optional<std::int64_t> ms;  // none: not kept
    QDateTime answeredUtc;
    bool shownFirst = false;  // copied from the screen
};

struct PracticeSessionRow {
    QString sessionId;  // a fresh UUID when empty
    QString firstName, surname, className;
    QDateTime startedUtc;
    std::optional<QDateTime> endedUtc;  // none: never ended
    int utcOffsetMinutes = 0;
    std::vector<PracticeAnswerRow> answers;  // in the order given
};

// Inserts the sessions and their answers into a journal whose tables
// exist; on failure `problem` says why.
bool InsertPractice(QSqlDatabase db, const std::vector<PracticeSessionRow>& sessions, QString* problem);

// The same into an SQLite journal file made before (WriteSqliteJournal).
bool AddPracticeToSqlite(const QString& path, const std::vector<PracticeSessionRow>& sessions, QString* problem);

}  // namespace sample
