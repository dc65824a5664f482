// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/sources/survey.h"

#include "report/sources/connection.h"
#include "report/sources/damaged.h"
#include "report/sources/run_ids.h"
#include "report/sources/where.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace report {

namespace {

// One journal's spellings with their runs, counted by the journal itself.
std::optional<SourceError> CountSpellings(const Connection& connection, const Where& where, const Filter& filter,
                                          std::vector<RunSurvey::Spelling>& out) {
    // The database groups the runs, so one row per distinct spelling is read instead of one per
    // run.
    QSqlQuery counts(connection.Database());
    if (auto failed = Execute(connection, counts,
                              u"SELECT r.class_name, r.surname, r.first_name, count(*) FROM runs r"_s + where.Clause() +
                                  u" GROUP BY r.class_name, r.surname, r.first_name"_s,
                              where))
        return failed;
    while (counts.next()) {
        RunSurvey::Spelling spelling{counts.value(0).toString(), counts.value(1).toString(), counts.value(2).toString(),
                                     counts.value(3).toLongLong()};
        // The clause may let through more than the filter means: In() adds no condition past
        // kMostSpellings, and a pupil given as a single word is not narrowed at all. The names
        // decide here.
        if (filter.SelectsNames(spelling.className, spelling.surname, spelling.firstName))
            out.push_back(std::move(spelling));
    }
    // next() returns false at the end and on a failure alike, so the outcome is asked after the
    // loop; `out` may then already hold rows.
    return connection.Finished(counts);
}

// A run of several journals as the survey keeps it while it reads: the
// first journal that holds it and the digest of its values there.
struct Surveyed {
    std::uint32_t source = 0;
    std::size_t digest = 0;
};

}  // namespace

std::optional<SourceError> RunSurvey::Read(const std::vector<Source>& sources, const Filter& filter) {
    spellings_.clear();
    conflicts_.clear();
    // One set per source, even for those skipped below, so that DamagedIn() can be indexed by each
    // source's number.
    damaged_.assign(sources.size(), {});
    // A single journal has no other journal's copies to compare, so it counts its own spellings
    // and conflicts_ stays empty.
    if (sources.size() == 1) {
        Connection connection(sources[0], false);
        if (auto failed = connection.Open()) return failed;
        Where where;
        if (auto failed = Select(connection, sources[0], filter, where)) return failed;
        if (where.nothing) return std::nullopt;
        // Must come before the count: it adds to `where` the condition that keeps damaged runs out
        // of the totals.
        if (auto failed = LeaveOutDamaged(connection, where, &damaged_[0])) return failed;
        return CountSpellings(connection, where, filter, spellings_);
    }
    QHash<QString, Surveyed> runs;
    // Holds positions in spellings_, not pointers, since the vector moves its elements as it
    // grows.
    QHash<QString, std::uint32_t> spellingOf;
    for (std::uint32_t i = 0; i < sources.size(); ++i) {
        Connection connection(sources[i], false);
        if (auto failed = connection.Open()) return failed;
        Where where;
        if (auto failed = Select(connection, sources[i], filter, where)) return failed;
        if (where.nothing) continue;
        // A damaged copy of a run is compared as any other; it weighs in
        // no spelling.
        QSet<QString>& damaged = damaged_[i];
        // A copy, because LeaveOutDamaged() narrows the Where it is given, while the query below
        // must still read the damaged runs to compare them.
        Where asCounted = where;
        if (auto failed = LeaveOutDamaged(connection, asCounted, &damaged)) return failed;
        QSqlQuery query(connection.Database());
        if (auto failed = Execute(connection, query,
                                  u"SELECT r.run_id, r.class_name, r.surname, r.first_name, r.finished_utc, r.utc_offset_minutes, "
                                  "r.grade, r.right_count FROM runs r"_s +
                                      where.Clause(),
                                  where))
            return failed;
        while (query.next()) {
            const QString className = query.value(1).toString(), surname = query.value(2).toString(),
                          firstName = query.value(3).toString();
            if (!filter.SelectsNames(className, surname, firstName)) continue;
            // The time as a moment: a copy keeps it however a journal writes it.
            const std::size_t digest = qHashMulti(0, className, surname, firstName, UtcMs(query.value(4).toString()),
                                                  query.value(5).toLongLong(), query.value(6).toLongLong(),
                                                  query.value(7).toLongLong());
            const QString id = query.value(0).toString();
            const auto found = runs.constFind(id);
            if (found != runs.cend()) {
                // An equal digest is taken as the same run again, counted already; a repeat within
                // one journal is no conflict between journals.
                if (found->digest == digest || found->source == i) continue;
                Conflict& conflict = conflicts_[id];
                // The entry in `runs` is never replaced, so later copies are all compared with the
                // first journal's. With copies x, y, z in journals 0, 1, 2, `first` stays 0.
                conflict.first = found->source;
                if (conflict.journals.isEmpty()) conflict.journals << sources[found->source].Name();
                if (!conflict.journals.contains(sources[i].Name())) conflict.journals << sources[i].Name();
                continue;
            }
            // Recorded before the damaged check, so that later copies are compared with a damaged
            // first one too. Such a run is then counted from no journal.
            runs.insert(id, {i, digest});
            if (!damaged.isEmpty() && damaged.contains(id)) continue;
            const QString key = SpellingKey(className, surname, firstName);
            auto spelling = spellingOf.constFind(key);
            if (spelling == spellingOf.cend()) {
                // The position is taken before push_back(), while size() is still the index the
                // new spelling will get.
                spelling = spellingOf.insert(key, std::uint32_t(spellings_.size()));
                spellings_.push_back({className, surname, firstName, 0});
            }
            ++spellings_[*spelling].runs;
        }
        if (auto failed = connection.Finished(query)) return failed;
    }
    return std::nullopt;
}

std::vector<RunConflict> RunSurvey::Conflicts() const {
    std::vector<RunConflict> all;
    for (auto it = conflicts_.cbegin(); it != conflicts_.cend(); ++it) all.push_back({it.key(), it->journals});
    // A QHash has no order to rely on; the identifiers are its keys and so unique, which makes
    // this order definite.
    std::sort(all.begin(), all.end(), [](const RunConflict& a, const RunConflict& b) { return a.runId < b.runId; });
    return all;
}

std::optional<SourceError> ReadNamedRuns(const Source& source, const Filter& filter,
                                         const std::function<void(const NamedRun&)>& take) {
    // Damaged runs are handed over too, as LeaveOutDamaged() is not called here.
    Connection connection(source, false);
    if (auto failed = connection.Open()) return failed;
    Where where;
    if (auto failed = Select(connection, source, filter, where)) return failed;
    if (where.nothing) return std::nullopt;
    QSqlQuery runs(connection.Database());
    if (auto failed = Execute(connection, runs,
                              u"SELECT r.run_id, r.class_name, r.surname, r.first_name FROM runs r"_s + where.Clause(), where))
        return failed;
    // One object is refilled for each row, so `take` must copy what it wants to keep after it
    // returns.
    NamedRun run;
    while (runs.next()) {
        run.runId = runs.value(0).toString();
        run.className = runs.value(1).toString();
        run.surname = runs.value(2).toString();
        run.firstName = runs.value(3).toString();
        if (filter.SelectsNames(run.className, run.surname, run.firstName)) take(run);
    }
    return connection.Finished(runs);
}

}  // namespace report
