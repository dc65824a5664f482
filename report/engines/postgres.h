// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The statements only a PostgreSQL server is sent: its counting groups on
// the server by the bits of each run (bit_or).

#include <QString>

namespace report {

struct Where;

// What a server's session may take for the groups of its counting, kept
// in memory rather than written out to disk (for this session only; a
// server that refuses counts all the same, more slowly).
extern const QString kServerMemory;

// Per run the pairs of factors it asked and those it got wrong, as bits
// "answers first middle last" (RunPairs::Add()), and `damaged`, whether an
// answer is damaged (kDamagedAnswer): of every run grouped by run, or of
// the run r.
QString ServerRunPairs(bool ofEveryRun);
// Each spelling's runs `where` chooses, "time offset grade right pairs"
// each, in one text, but for the damaged ones, which are counted in the
// next column; the bits of every run at once for the whole journal
// (`whole`), else by the index of each chosen run's identifier.
QString ServerRunMarks(bool whole, const Where& where);

}  // namespace report
