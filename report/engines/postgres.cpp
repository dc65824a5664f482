// SPDX-License-Identifier: GPL-3.0-or-later
// A PostgreSQL server's statements where they differ from SQLite's: texts
// compared by the characters' codes, the report's indexes made where a
// server was set up before them, the counting grouped on the server.
#include "report/engines/engine.h"
#include "report/engines/postgres.h"

#include "report/counting/by_bits.h"
#include "report/counting/by_pairs.h"
#include "report/lines/cursor.h"
#include "report/sources/damaged.h"
#include "report/sources/where.h"

using namespace Qt::StringLiterals;

namespace report {

namespace {

// A server's lines for the spreadsheet file: a row per run, in order of
// time, its answers in two columns, "question factor1 factor2 product typed
// ..." and the typed texts as an array.  A row per answer would cost the
// server a sort of every answer and the client a result per answer; each
// run's answers come by the index of its identifier (InQuestionOrder()
// puts them in the order asked).
QString ServerLines(const Where& where) {
    // Both aggregates take the run's answers in one order, the order they
    // were read in: the program puts them in question order itself, which
    // spares the server a sort for each run.
    return u"SELECT "_s + kRunColumns +
           u", p.numbers, p.texts FROM runs r CROSS JOIN LATERAL (SELECT string_agg(concat_ws(' ', a.question_no, "
           "a.factor1, a.factor2, a.product, a.typed_value), ' ') AS numbers, "
           "array_agg(a.typed_text) AS texts FROM answers a WHERE a.run_id = r.run_id) p"_s +
           where.Clause(u"p.numbers IS NOT NULL"_s) + u" ORDER BY r.finished_utc COLLATE \"C\", r.run_id COLLATE \"C\""_s;
}

// Each spelling's answers in one text (TakeAnswersOfEachSpelling()),
// grouped on the server at once.  Grouping by spelling and pair, each
// pair's counts written as a text, took 2.6 s at 100,000 runs; one number
// per answer grouped by spelling 0.92 s (0.54 s in parallel, as
// answersSettings has it).
QString ServerAnswersOfEachSpelling(const Where& where, const QString& left) {
    return u"SELECT r.class_name, r.surname, r.first_name, string_agg(CAST((a.factor1 * %1 + a.factor2) * 2 + "
           "CASE WHEN a.typed_value <> a.product THEN 1 ELSE 0 END AS text), ' ') "
           "FROM runs r JOIN answers a ON a.run_id = r.run_id"_s.arg(kAnswerCodeBase) +
           where.Clause(left) + u" GROUP BY r.class_name, r.surname, r.first_name"_s;
}

// The bits of a run without answers: none asked.
QString NoPairs() {
    QStringList zeros;
    for (int field = 0; field < RunPairs::kFields; ++field) zeros << u"0"_s;
    return zeros.join(u' ');
}

}  // namespace

const QString kServerMemory = u"SET work_mem = '256MB'"_s;

// Per run of a server's journal the pairs of factors it asked and those it
// got wrong, as bits: "answers first middle last", a number for each three
// rows of the table, pair (f1, f2) its bit (f1 - 1) % 3 * 9 + f2 - 1 when
// answered right, that bit 27 higher when wrong (RunPairs::kRowsPerNumber,
// kTableSize, RunPairs::kNumberPairs).  An answer outside the
// table or with a product other than f1 * f2 sets none, and a pair answered
// twice alike in one run sets one: the bits then fall short of the answers.
// Of every run grouped by run, which a server counts in parallel and with
// far fewer groups than pupils by pairs; else of the run r.
QString ServerRunPairs(bool ofEveryRun) {
    QString pairs = ofEveryRun ? u"SELECT a.run_id, count(*)"_s : u"SELECT count(*)"_s;
    for (int first = 1; first <= kTableSize; first += RunPairs::kRowsPerNumber)
        pairs += u" || ' ' || coalesce(bit_or(CASE WHEN a.factor1 BETWEEN %1 AND %2 AND a.factor2 BETWEEN 1 AND %3 "
                 "AND a.product = a.factor1 * a.factor2 THEN 1::bigint << ((a.factor1 - %1) * %3 + a.factor2 - 1 + "
                 "CASE WHEN a.typed_value <> a.product THEN %4 ELSE 0 END) END), 0)"_s.arg(first)
                     .arg(first + RunPairs::kRowsPerNumber - 1)
                     .arg(kTableSize)
                     .arg(RunPairs::kNumberPairs);
    pairs += u" AS pairs, bool_or("_s + kDamagedAnswer + u") AS damaged"_s;
    return pairs + (ofEveryRun ? u" FROM answers a GROUP BY a.run_id"_s : u" FROM answers a WHERE a.run_id = r.run_id"_s);
}

QString ServerRunMarks(bool whole, const Where& where) {
    // The damaged runs are found in the same pass over the answers: left
    // out of the marks, and counted in a column of their own.
    const QString damaged = u"(("_s + kDamagedRun + u") OR coalesce(m.damaged, false))"_s;
    // Grouped by the characters' codes: the same groups, sorted without
    // the language's rules.
    return u"SELECT r.class_name COLLATE \"C\", r.surname COLLATE \"C\", r.first_name COLLATE \"C\", "
           "string_agg(r.finished_utc || ' ' || r.utc_offset_minutes || ' ' || r.grade || ' ' || r.right_count "
           "|| ' ' || coalesce(m.pairs, '"_s +
           NoPairs() +
           u"'), ',' ORDER BY r.finished_utc COLLATE \"C\", r.run_id COLLATE \"C\") "
           "FILTER (WHERE "_s +
           damaged + u" IS NOT TRUE), count(*) FILTER (WHERE "_s + damaged +
           u" IS TRUE) "
           "FROM runs r "_s +
           (whole ? u"LEFT JOIN ("_s + ServerRunPairs(true) + u") m ON m.run_id = r.run_id"_s
                  : u"CROSS JOIN LATERAL ("_s + ServerRunPairs(false) + u") m"_s) +
           where.Clause() + u" GROUP BY 1, 2, 3"_s;
}

const Engine& PostgresEngine() {
    static const Engine engine = [] {
        Engine e;
        e.localDay = u"CAST(CAST(r.finished_utc AS timestamp) + r.utc_offset_minutes * INTERVAL '1 minute' AS date)"_s;
        e.day = u"CAST(? AS date)"_s;
        e.byTime = u" ORDER BY r.finished_utc COLLATE \"C\", r.run_id COLLATE \"C\""_s;
        e.presentIndexes = u"SELECT indexname FROM pg_indexes WHERE schemaname = current_schema()"_s;
        e.listedRunIds = u"run_id IN (SELECT json_array_elements_text(CAST(? AS json)))"_s;
        e.inListed = u" IN (SELECT json_array_elements_text(CAST(? AS json)))"_s;
        e.lines = ServerLines;
        e.packsLines = true;
        e.sumsBitsPerRun = false;
        // No bits: the runs' statement of several journals counts the pairs
        // apart.  A damaged answer is looked for by the run's key.
        e.runSums = u"CASE WHEN EXISTS (SELECT 1 FROM answers a WHERE a.run_id = r.run_id AND "_s + kDamagedAnswer +
                    u") THEN '1' ELSE '0' END"_s;
        e.answersOfEachSpelling = ServerAnswersOfEachSpelling;
        // The planner reads the answers and joins their runs in one
        // process unless told that workers cost next to nothing to start
        // and to hear from: in parallel the pass took 0.54 s against 0.92 s
        // at 100,000 runs.  The groups of its spellings need the memory.
        e.answersSettings = {kServerMemory, u"SET parallel_setup_cost = 0"_s, u"SET parallel_tuple_cost = 0"_s};
        return e;
    }();
    return engine;
}

}  // namespace report
