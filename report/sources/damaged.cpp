// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/sources/damaged.h"

#include "report/counting/summary.h"
#include "report/sources/connection.h"
#include "report/sources/run_ids.h"
#include "report/sources/where.h"

#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace report {

const QString kDamagedRun =
    u"(r.grade NOT BETWEEN %1 AND %2 OR r.right_count NOT BETWEEN 0 AND %3)"_s.arg(kLowestGrade).arg(kHighestGrade).arg(kQuestions);
const QString kDamagedAnswer = u"(a.factor1 NOT BETWEEN 1 AND %1 OR a.factor2 NOT BETWEEN 1 AND %1 "
                               "OR a.factor1 <> CAST(a.factor1 AS INTEGER) OR a.factor2 <> CAST(a.factor2 AS INTEGER) "
                               "OR a.product <> a.factor1 * a.factor2)"_s.arg(kTableSize);

namespace {

// The one test of a run that the program could not have written: a count
// of right answers beyond 0-20, a grade beyond 2-5, an answer with a factor
// beyond 1-9 or not whole (a file written by other means may hold 2.5 × 4
// = 10) or a product other than the factors'.  Such a run is damaged
// (altered by hand, or written by other means): shown apart, never counted.
// The identifiers of a journal's damaged runs, in one scan of each table:
// a test of each run's answers by its identifier cost the page as much
// again as its whole counting (SQLite, 100,000 runs: 4.1 s against 2.3 s).
// Of the runs `where` selects: a class's by the indexes; of the whole
// journal, the answers alone, without joining their runs.
QString DamagedRuns(const Where& where) {
    return u"SELECT r.run_id FROM runs r"_s + where.Clause(kDamagedRun) + u" UNION "_s +
           (where.conditions.isEmpty()
                ? u"SELECT a.run_id FROM answers a WHERE "_s + kDamagedAnswer
                : u"SELECT r.run_id FROM runs r JOIN answers a ON a.run_id = r.run_id"_s + where.Clause(kDamagedAnswer));
}

}  // namespace

// The same test where the values are read anyway (the answers file).
bool DamagedValues(const Run& run) {
    return run.grade < kLowestGrade || run.grade > kHighestGrade || run.rightCount < 0 || run.rightCount > kQuestions;
}
bool DamagedValues(const Answer& a) {
    return a.factor1 < 1 || a.factor1 > kTableSize || a.factor2 < 1 || a.factor2 > kTableSize ||
           a.product != a.factor1 * a.factor2;
}

std::optional<SourceError> LeaveOutDamaged(const Connection& connection, Where& where, QSet<QString>* ids) {
    std::vector<QString> damaged;
    QSqlQuery query(connection.Database());
    Where twice = where;
    if (!where.conditions.isEmpty()) twice.values += where.values;
    if (auto failed = Execute(connection, query, DamagedRuns(where), twice)) return failed;
    while (query.next()) damaged.push_back(query.value(0).toString());
    if (auto failed = connection.Finished(query)) return failed;
    if (damaged.empty()) return std::nullopt;
    if (ids)
        for (const QString& id : damaged) ids->insert(id);
    if (auto failed = TemporaryTable(connection, u"CREATE TEMPORARY TABLE report_damaged (run_id TEXT PRIMARY KEY)"_s,
                                     u"INSERT INTO report_damaged (run_id)"_s, 1, damaged.size(),
                                     [&](std::size_t row, int) { return QVariant(damaged[row]); }))
        return failed;
    where.conditions << u"r.run_id NOT IN (SELECT run_id FROM report_damaged)"_s;
    where.damagedLeftOut = true;
    return std::nullopt;
}

// The damaged runs among those `chosen` selects, whose identifiers
// LeaveOutDamaged() put into report_damaged, added to `out`.
std::optional<SourceError> ReadDamagedRuns(const Connection& connection, const Source& source, const Where& chosen,
                                           const Filter& filter, std::vector<DamagedRun>& out) {
    QSqlQuery query(connection.Database());
    if (auto failed = Execute(connection, query,
                              u"SELECT r.run_id, r.finished_utc, r.utc_offset_minutes, r.first_name, r.surname, r.class_name, "
                              "r.grade, r.right_count FROM runs r"_s +
                                  chosen.Clause(u"r.run_id IN (SELECT run_id FROM report_damaged)"_s),
                              chosen))
        return failed;
    while (query.next()) {
        DamagedRun damaged;
        damaged.journal = source.Name();
        Run& run = damaged.run;
        run.runId = query.value(0).toString();
        run.finishedUtc = UtcTime(UtcMs(query.value(1).toString()));
        run.utcOffsetMinutes = query.value(2).toInt();
        run.firstName = query.value(3).toString();
        run.surname = query.value(4).toString();
        run.className = query.value(5).toString();
        run.grade = query.value(6).toInt();
        run.rightCount = query.value(7).toInt();
        if (filter.SelectsNames(run.className, run.surname, run.firstName)) out.push_back(std::move(damaged));
    }
    return connection.Finished(query);
}

// The damaged runs by time; a run once, from the first journal that holds
// it damaged (the sort keeps the journals' order for one run).
void SortDamaged(std::vector<DamagedRun>& runs) {
    std::stable_sort(runs.begin(), runs.end(), [](const DamagedRun& a, const DamagedRun& b) {
        if (a.run.finishedUtc != b.run.finishedUtc) return a.run.finishedUtc < b.run.finishedUtc;
        return a.run.runId < b.run.runId;
    });
    runs.erase(std::unique(runs.begin(), runs.end(),
                           [](const DamagedRun& a, const DamagedRun& b) { return a.run.runId == b.run.runId; }),
               runs.end());
}

}  // namespace report
