// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What differs between the engines in reading the pupils' practice: each
// engine's statements in a file of its own (sqlite_practice.cpp,
// postgres_practice.cpp); the statements alike in both are the reader's
// (practice/read_practice.cpp).

#include <QString>

#include <cstddef>

#include "report/sources/source.h"

namespace report {

struct PracticeEngine {
    // One row, one number: 2 when the journal holds both practice tables
    // (a journal kept before the practice holds neither).
    QString tablesPresent;
    // The practising pupils' answers are read for this many of their
    // spellings at a time (a pupil's all in one batch).
    std::size_t batchSpellings = 1;
    // The same whatever this account may do with the tables: erasing a
    // pupil looks for his practice in every journal that keeps it, so that
    // an account refused it is told rather than passed over.
    QString tablesKept;
};

const PracticeEngine& SqlitePracticeEngine();
const PracticeEngine& PostgresPracticeEngine();

inline const PracticeEngine& PracticeEngineOf(const Source& source) {
    return source.kind == Source::Kind::SqliteFile ? SqlitePracticeEngine() : PostgresPracticeEngine();
}

}  // namespace report
