// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What differs between the two engines a journal lives in, SQLite and a
// PostgreSQL server: each engine's statements and ways in a file of its
// own (sqlite.cpp, postgres.cpp); the rest of the report asks for them and
// never asks which engine it reads.

#include "report/sources/source.h"

#include <QString>
#include <QStringList>

namespace report {

struct Where;

struct Engine {
    // The local day of the run r as a date, and the placeholder of a date
    // compared with it.
    QString localDay;
    QString day;
    // By time, then identifier, in the order of the characters' codes.
    QString byTime;
    // The indexes present, on an engine where the report makes those its
    // choices need; empty where the journal is read as it is.
    QString presentIndexes;

    // Erasing: what is set on the connection first, the runs named in a
    // JSON array bound to one placeholder, and the statement that empties
    // a write-ahead log left with the old rows (empty: none to empty).
    QStringList erasingSettings;
    QString listedRunIds;
    QString emptyLog;
    // " IN" the texts of a JSON array bound to one placeholder.
    QString inListed;

    // The spreadsheet files' lines of the runs `where` chooses, by time;
    // packed: each run in one row with all its answers.
    QString (*lines)(const Where& where) = nullptr;
    bool packsLines = false;

    // The counting.  Per run, its pairs' bits summed where the runs are
    // read (true), or packed by the engine into each spelling's marks.
    bool sumsBitsPerRun = false;
    // The column of each run's summed bits in the runs' statement, a text
    // whose last number counts the run's damaged answers (kDamagedAnswer).
    QString runSums;
    // The answers of each spelling `where` chooses, but for `left`, in one
    // text (TakeAnswersOfEachSpelling()): the counting where the runs'
    // bits fall short.
    QString (*answersOfEachSpelling)(const Where& where, const QString& left) = nullptr;
    // What is set on the connection before that pass (the last statement
    // of weight sent on it); a setting refused changes only how fast.
    QStringList answersSettings;
};

const Engine& SqliteEngine();
const Engine& PostgresEngine();

inline const Engine& EngineOf(const Source& source) {
    return source.kind == Source::Kind::SqliteFile ? SqliteEngine() : PostgresEngine();
}

}  // namespace report
