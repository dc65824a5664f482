// SPDX-License-Identifier: GPL-3.0-or-later
// SQLite's statements where they differ from a server's: a journal file of
// the pupils' own program, read as it is (the program makes its indexes).
#include "report/engines/engine.h"

#include "report/counting/by_bits.h"
#include "report/counting/by_pairs.h"
#include "report/lines/cursor.h"
#include "report/sources/damaged.h"
#include "report/sources/where.h"

using namespace Qt::StringLiterals;

namespace report {

namespace {

QString SqliteLines(const Where& where) {
    return u"SELECT "_s + kRunColumns +
           u", a.question_no, a.factor1, a.factor2, a.product, a.typed_value, a.typed_text FROM runs r "_s +
           // The runs in the order of their index by time, each one's
           // answers after it, instead of sorting them all.
           u"CROSS JOIN answers a ON a.run_id = r.run_id"_s + where.Clause() + SqliteEngine().byTime + u", a.question_no"_s;
}

// Each spelling's answers in one text (TakeAnswersOfEachSpelling()): the
// runs in the order of their index by class and names, so that the
// grouping needs no sort, each one's answers by key.  A factor written as
// a real number (3.0), which a file written by other means may hold, is
// sent as the whole number.
QString SqliteAnswersOfEachSpelling(const Where& where, const QString& left) {
    return u"SELECT r.class_name, r.surname, r.first_name, group_concat(CAST((a.factor1 * %1 + a.factor2) * 2 + "
           "CASE WHEN a.typed_value <> a.product THEN 1 ELSE 0 END AS INTEGER), ' ') "
           "FROM runs r CROSS JOIN answers a ON a.run_id = r.run_id"_s.arg(kAnswerCodeBase) +
           where.Clause(left) + u" GROUP BY r.class_name, r.surname, r.first_name"_s;
}

// Per run of an SQLite journal the same bits, where SQLite has no bit_or:
// for each three rows of the table the sum of the pairs' bits as asked,
// then as got wrong, "answers asked1 wrong1 asked2 wrong2 asked3 wrong3
// whole".
// Only an answer inside the table with the product f1 * f2 adds to them;
// a pair answered twice in one run carries into another bit, so that the
// bits fall short of the answers again.  No sum can overflow: a bit is
// below 2^27 (RunPairs::kNumberPairs).  Last, the answers whose factors
// and product are whole numbers: a file written by other means may hold
// 2.5 × 4 = 10, which would pass for a bit of another pair, and the run's
// bits stand only when every answer is whole.  And the answers the program could not have
// written: the damaged runs are found in this pass over the answers, not
// in a scan of its own.
QString SqliteRunPairs() {
    QString pairs = u"(SELECT count(*)"_s;
    for (int first = 1; first <= kTableSize; first += RunPairs::kRowsPerNumber)
        for (const bool wrong : {false, true})
            pairs += u" || ' ' || coalesce(sum(CASE WHEN a.factor1 BETWEEN %1 AND %2 AND a.factor2 BETWEEN 1 AND %3 "
                     "AND a.product = a.factor1 * a.factor2%4 THEN 1 << ((a.factor1 - %1) * %3 + a.factor2 - 1) END), 0)"_s
                         .arg(first)
                         .arg(first + RunPairs::kRowsPerNumber - 1)
                         .arg(kTableSize)
                         .arg(wrong ? u" AND a.typed_value <> a.product"_s : QString());
    // Three tests of the types, not one of their texts joined: 0.27 s
    // of a 1.66 s pass at 100,000 runs.
    return pairs +
           u" || ' ' || coalesce(sum(typeof(a.factor1) = 'integer' AND typeof(a.factor2) = 'integer' AND "
           "typeof(a.product) = 'integer'), 0) || ' ' || coalesce(sum("_s +
           kDamagedAnswer + u"), 0) FROM answers a WHERE a.run_id = r.run_id)"_s;
}

}  // namespace

const Engine& SqliteEngine() {
    static const Engine engine = [] {
        Engine e;
        e.localDay = u"date(r.finished_utc, printf('%+d minutes', r.utc_offset_minutes))"_s;
        e.day = u"?"_s;
        e.byTime = u" ORDER BY r.finished_utc, r.run_id"_s;
        // An erased pupil's names and answers are overwritten in the file,
        // not just unlinked from it.  The pupil's computer marks the runs
        // it has delivered to the server; the marks go with the runs.
        e.erasingSettings = {u"PRAGMA secure_delete = ON"_s, u"PRAGMA foreign_keys = ON"_s};
        e.listedRunIds = u"run_id IN (SELECT value FROM json_each(?))"_s;
        e.inListed = u" IN (SELECT value FROM json_each(?))"_s;
        e.emptyLog = u"PRAGMA wal_checkpoint(TRUNCATE)"_s;
        e.lines = SqliteLines;
        e.packsLines = false;
        e.sumsBitsPerRun = true;
        e.runSums = SqliteRunPairs();
        e.answersOfEachSpelling = SqliteAnswersOfEachSpelling;
        return e;
    }();
    return engine;
}

}  // namespace report
