// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Journals written row by row with the journal's own schema, for the
// report's tests, its benchmark and the screenshot of its page: runs made
// by hand, or generated like a school's term of runs.

#include <QByteArray>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

#include "report/sources/runs.h"

namespace sample {

// The rows are the report's model of a run (report/sources/runs.h), which is what
// a test expects the report to read back, with what the journal keeps
// beside it: the typed texts, the program's version and the computer.
// They are written by the journal's own statements (journal/store.h).

struct AnswerRow : report::Answer {
    QString typedText;
    std::int64_t typedValue = 0;  // what the typed text was read as; `wrong` follows from it

    bool Wrong() const { return wrong; }
};

struct RunRow : report::Run {
    QString programVersion = QStringLiteral("1.0.0");
    QString hostName = QStringLiteral("class-pc-1");
    std::vector<AnswerRow> answers;  // in question order
};

// The grade of a run with this many right answers of twenty.
int GradeFor(int rightCount);

// A run of twenty questions: `pairs` as asked, `typed` what was typed for
// each (read as a number where it is one, else 0); count and grade follow.
RunRow MakeRun(const QString& firstName, const QString& surname, const QString& className, const QDateTime& finishedUtc,
               const std::vector<std::pair<int, int>>& pairs, const std::vector<QString>& typed);

// A run of twenty distinct pairs in which the questions listed in `wrong`
// (numbers from 1) were answered one too high, the rest right.
RunRow RunWithMistakes(const QString& firstName, const QString& surname, const QString& className,
                       const QDateTime& finishedUtc, const std::vector<int>& wrong, unsigned seed);

// A generated term: `count` runs of the pupils of `classes` classes, each
// pupil with facts of their own that they get wrong more often.
void GenerateRuns(int count, int classes, unsigned seed, const std::function<void(const RunRow&)>& each);

// Runs of a class and its pupils typed the ways pupils type them, from
// `from` on, one every ten minutes, `rounds` times over: the class «3Б» in
// either case, on the Latin layout, with a blank or a hyphen; a pupil's
// names with a stray blank, in each other's field, with a Latin letter,
// «е» for «ё»; a name one letter off; a class «3» that a class list lacks,
// of a listed pupil and of nobody listed.
std::vector<RunRow> MisspeltRuns(const QDateTime& from, int rounds);
// The class list of those pupils (semicolons, a header row), with a pupil
// of 3Б who made no run and a class 4В nobody of which did.
QByteArray MisspeltRunsList();

// Creates the tables with the journal's schema and inserts the runs in one
// transaction.  On failure `problem` says why.
bool InsertRuns(QSqlDatabase db, const std::vector<RunRow>& runs, QString* problem);

// The same into a new SQLite file (removed first when it exists).
bool WriteSqliteJournal(const QString& path, const std::vector<RunRow>& runs, QString* problem);

// A generated journal of `count` runs in a new SQLite file, written as it
// is generated.
bool WriteGeneratedJournal(const QString& path, int count, int classes, unsigned seed, QString* problem);

}  // namespace sample
