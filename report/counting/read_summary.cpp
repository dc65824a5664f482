// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/counting/read_summary.h"

#include "report/counting/by_bits.h"
#include "report/counting/by_pairs.h"
#include "report/engines/engine.h"
#include "report/engines/postgres.h"
#include "report/practice/read_practice.h"
#include "report/sources/connection.h"
#include "report/sources/damaged.h"
#include "report/sources/run_ids.h"
#include "report/sources/where.h"

#include "practice/grading.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace report {

namespace {

// One source's counting as it goes, step by step: the runs it counts, the
// runs an earlier journal holds already, and the pairs the runs' bits say.
struct SourceCount {
    const Connection& connection;
    const Source& source;
    const Engine& engine;
    std::uint32_t sourceNo;
    bool several;
    const Filter& filter;
    Counter& counter;
    RunIds& ids;
    Where where;                   // the runs counted: chosen, damaged left out
    std::vector<QString> skipped;  // of several journals: runs an earlier one holds
    RunPairs pairs;
    bool anyDamaged = false;           // the runs' pass met a damaged run (left out of it)
    QHash<QString, QString> latest{};  // SpellingKey() -> the time of its latest runs, as written

    // The spelling's run at `time` read in order of time: the latest so far.
    void Met(const QString& className, const QString& surname, const QString& firstName, const QString& time) {
        latest.insert(SpellingKey(className, surname, firstName), time);
    }

    // Whether the run is counted here: of several journals, only in the
    // first that holds it.
    bool Take(int pupil, const RunMark& mark, const QString& id) {
        if (!several) {
            counter.AddRun(pupil, mark);
            return true;
        }
        if (ids.TakenFrom(id) >= 0) {
            skipped.push_back(id);
            return false;
        }
        ids.Take(id, sourceNo);
        counter.AddRun(pupil, mark, id);
        return true;
    }
};

// The wrong answers of each spelling's latest runs (all of its latest
// time), as typed: the page shows what its pupil typed.  The runs' pass
// has met each spelling's latest time: the runs of those times come by
// the index of their time, their answers by their key, and a run counts
// where its spelling's latest time is its own.  Grouping every run again
// for the latest times cost a server 0.15 s of 1.0 s at 100,000 runs.
std::optional<SourceError> ReadLatestMistakes(const SourceCount& s) {
    QSet<QString> distinct;
    for (auto it = s.latest.cbegin(); it != s.latest.cend(); ++it) distinct.insert(it.value());
    const QStringList times(distinct.cbegin(), distinct.cend());
    // A batch of times to a statement: a bound text stays far below the
    // longest that a journal's connection takes (journal::kLongestValueBytes).
    constexpr qsizetype kBatch = 1000;
    for (qsizetype first = 0; first < times.size(); first += kBatch) {
        Where those;
        those.values << QString::fromUtf8(
            QJsonDocument(QJsonArray::fromStringList(times.mid(first, kBatch))).toJson(QJsonDocument::Compact));
        QSqlQuery query(s.connection.Database());
        if (auto failed =
                Execute(s.connection, query,
                        u"SELECT r.class_name, r.surname, r.first_name, r.finished_utc, r.run_id, a.question_no, a.factor1, "
                        "a.factor2, a.typed_text FROM runs r JOIN answers a ON a.run_id = r.run_id WHERE r.finished_utc"_s +
                            s.engine.inListed + u" AND a.typed_value <> a.product"_s,
                        those))
            return failed;
        while (query.next()) {
            const QString className = query.value(0).toString(), surname = query.value(1).toString(),
                          firstName = query.value(2).toString(), time = query.value(3).toString();
            const auto found = s.latest.constFind(SpellingKey(className, surname, firstName));
            if (found == s.latest.cend() || *found != time) continue;
            const int pupil = s.counter.Pupil(className, surname, firstName);
            if (pupil < 0) continue;
            s.counter.AddLatestMistake(pupil, UtcMs(time), query.value(4).toString(), s.sourceNo,
                                       {query.value(5).toInt(), query.value(6).toInt(), query.value(7).toInt(),
                                        query.value(8).toString()});
        }
        if (auto failed = s.connection.Finished(query)) return failed;
    }
    return std::nullopt;
}

// Damaged runs are rare: the runs' pass tells them by the same test in the
// pass it makes over their answers anyway, and leaves them out of its own
// counting; only a journal that holds some is asked which they are, and
// they are left out of what is counted after it and read apart into
// `damaged` (may be null).  A scan of every answer of its own cost the
// page 0.23 s of 2.75 s at 100,000 runs in SQLite.
std::optional<SourceError> LeaveOutDamagedMet(SourceCount& s, const Where& chosen, std::vector<DamagedRun>* damaged) {
    if (!s.anyDamaged) return std::nullopt;
    if (auto failed = LeaveOutDamaged(s.connection, s.where)) return failed;
    if (s.where.damagedLeftOut && damaged) {
        const std::size_t before = damaged->size();
        if (auto failed = ReadDamagedRuns(s.connection, s.source, chosen, s.filter, *damaged)) return failed;
        // A damaged copy of a run an earlier journal holds intact: that one
        // is counted, and the journals are named as disagreeing.
        if (s.several)
            damaged->erase(std::remove_if(damaged->begin() + std::ptrdiff_t(before), damaged->end(),
                                          [&](const DamagedRun& run) { return s.ids.TakenFrom(run.run.runId) >= 0; }),
                           damaged->end());
    }
    return std::nullopt;
}

// How many runs each spelling has, so that a pupil's runs are kept in room
// made for them when the spelling is first met.
std::optional<SourceError> ExpectedRuns(const SourceCount& s, QHash<QString, qint64>& expected) {
    QSqlQuery counts(s.connection.Database());
    if (auto failed = Execute(s.connection, counts,
                              u"SELECT r.class_name, r.surname, r.first_name, count(*) FROM runs r"_s + s.where.Clause() +
                                  u" GROUP BY r.class_name, r.surname, r.first_name"_s,
                              s.where))
        return failed;
    while (counts.next())
        expected.insert(SpellingKey(counts.value(0).toString(), counts.value(1).toString(), counts.value(2).toString()),
                        counts.value(3).toLongLong());
    return s.connection.Finished(counts);
}

// The runs one row each, by time: of SQLite with the sums of their bits,
// of a server among several journals with their identifiers alone.
std::optional<SourceError> ReadRunByRun(SourceCount& s) {
    const bool sqliteBits = s.engine.sumsBitsPerRun;
    QHash<QString, qint64> expected;
    if (auto failed = ExpectedRuns(s, expected)) return failed;
    std::vector<bool> met;
    QSqlQuery runs(s.connection.Database());
    if (auto failed = Execute(
            s.connection, runs,
            u"SELECT r.class_name, r.surname, r.first_name, r.finished_utc, r.utc_offset_minutes, r.grade, r.right_count, "_s +
                s.engine.runSums + u", "_s + kDamagedRun + (s.several ? u", r.run_id"_s : QString()) + u" FROM runs r"_s +
                s.where.Clause() + ByTime(s.source),
            s.where))
        return failed;
    while (runs.next()) {
        const QString sums = runs.value(7).toString();
        if (runs.value(8).toBool() || QStringView(sums).mid(sums.lastIndexOf(u' ') + 1).toLongLong() > 0) {
            s.anyDamaged = true;
            continue;
        }
        const QString className = runs.value(0).toString(), surname = runs.value(1).toString(),
                      firstName = runs.value(2).toString();
        const int pupil = s.counter.Pupil(className, surname, firstName);
        if (pupil < 0) continue;
        s.Met(className, surname, firstName, runs.value(3).toString());
        if (std::size_t(pupil) >= met.size()) met.resize(std::size_t(pupil) + 1);
        if (!met[std::size_t(pupil)]) {
            met[std::size_t(pupil)] = true;
            s.counter.ExpectRuns(pupil, expected.value(SpellingKey(className, surname, firstName)));
        }
        if (!s.Take(pupil,
                    {UtcMs(runs.value(3).toString()), runs.value(4).toInt(), runs.value(5).toInt(), runs.value(6).toInt()},
                    s.several ? runs.value(9).toString() : QString()))
            continue;
        if (sqliteBits) {
            std::int64_t n[RunPairs::kSqliteFields] = {};
            int k = 0;
            for (const QStringView number : QStringView(sums).split(u' '))
                if (k < RunPairs::kSqliteFields) n[k++] = number.toLongLong();
            s.pairs.AddSums(pupil, n);
        }
    }
    return s.connection.Finished(runs);
}

// A server's runs of one journal, each spelling's in one text, each run's
// mark with the pairs it asked and got wrong, so that one pass over the
// answers counts them all: over every answer at once for the whole
// journal, else by the index of each chosen run's identifier.
std::optional<SourceError> ReadServerMarks(SourceCount& s) {
    const bool whole = !s.where.Chooses();
    if (whole) {
        QSqlQuery memory(s.connection.Database());
        (void)s.connection.Exec(memory, kServerMemory);
    }
    QSqlQuery runs(s.connection.Database());
    if (auto failed = Execute(s.connection, runs, ServerRunMarks(whole, s.where), s.where)) return failed;
    while (runs.next()) {
        if (runs.value(4).toLongLong() > 0) s.anyDamaged = true;
        if (runs.value(3).isNull()) continue;  // a spelling of damaged runs alone
        const QString className = runs.value(0).toString(), surname = runs.value(1).toString(),
                      firstName = runs.value(2).toString();
        const int pupil = s.counter.Pupil(className, surname, firstName);
        if (pupil < 0) continue;
        const QString marks = runs.value(3).toString();
        s.counter.ExpectRuns(pupil, marks.count(u',') + 1);
        for (const QStringView mark : QStringView(marks).split(u',')) {
            // "time offset grade right [pairs]"; the time may hold a blank itself.
            std::int64_t n[3 + RunPairs::kFields] = {};
            const qsizetype timeEnds = SplitNumbers(mark, n, 3 + RunPairs::kFields);
            if (timeEnds < 0) continue;
            const QString time = mark.left(timeEnds).toString();
            s.Met(className, surname, firstName, time);
            s.Take(pupil, {UtcMs(time), std::int32_t(n[0]), std::int32_t(n[1]), std::int32_t(n[2])}, QString());
            s.pairs.Add(pupil, n + 3);
        }
    }
    return s.connection.Finished(runs);
}

// The answers of the runs counted, in one plain pass, where the runs' bits
// do not say them all (a pair asked twice in one run, a factor written as
// a real number: only a journal written by other means holds such runs).
// The same for both engines; `school-quiz-report-bench` times this page
// against the one counted by bits.
std::optional<SourceError> CountPairs(SourceCount& s) {
    if (!s.skipped.empty())
        if (auto failed = MarkSkipped(s.connection, s.skipped)) return failed;
    const QString left = s.skipped.empty() ? QString() : u"r.run_id NOT IN (SELECT run_id FROM report_skipped)"_s;
    for (const QString& setting : s.engine.answersSettings) {
        QSqlQuery set(s.connection.Database());
        (void)s.connection.Exec(set, setting);
    }
    QSqlQuery answers(s.connection.Database());
    if (auto failed = Execute(s.connection, answers, s.engine.answersOfEachSpelling(s.where, left), s.where)) return failed;
    TakeAnswersOfEachSpelling(answers, s.counter);
    return s.connection.Finished(answers);
}

std::optional<SourceError> CountSource(const Connection& connection, const Source& source, std::uint32_t sourceNo,
                                       bool several, const Filter& filter, Counter& counter, RunIds& ids,
                                       std::vector<DamagedRun>* damaged) {
    SourceCount s{connection, source, EngineOf(source), sourceNo, several, filter, counter, ids, {}, {}, {}};
    if (auto failed = Select(s.connection, s.source, s.filter, s.where)) return failed;
    if (s.where.nothing) return std::nullopt;
    const Where chosen = s.where;
    // The runs: the page draws each with its time and grade.  From a server
    // they come per spelling in one text, "time offset grade,...", unless
    // their identifiers are needed too.  Each run's mark comes with the
    // pairs it asked and got wrong, so that one pass over the answers
    // counts them all (but from a server among several journals, whose
    // answers the counting by pairs counts).
    const bool withBits = s.engine.sumsBitsPerRun || !several;
    if (s.engine.sumsBitsPerRun || several) {
        if (auto failed = ReadRunByRun(s)) return failed;
    } else if (auto failed = ReadServerMarks(s)) {
        return failed;
    }
    if (auto failed = LeaveOutDamagedMet(s, chosen, damaged)) return failed;
    if (auto failed = ReadLatestMistakes(s)) return failed;
    ids.Seal();
    if (withBits && s.pairs.Regular()) {
        s.pairs.CountInto(counter);
        return std::nullopt;
    }
    return CountPairs(s);
}

}  // namespace

std::optional<SourceError> ReadSummary(const std::vector<Source>& sources, const Filter& filter, Summary& out,
                                       const RosterIndex* list, std::vector<DamagedRun>* damaged,
                                       std::optional<std::int64_t> practiceThresholdMs) {
    if (damaged) damaged->clear();
    Counter counter(filter, list);
    RunIds ids;
    PracticeReader practice(filter, practice::FluencyThreshold(std::nullopt, practiceThresholdMs));
    for (std::uint32_t i = 0; i < sources.size(); ++i) {
        Connection connection(sources[i], false);
        if (auto failed = connection.Open()) return failed;
        MakeIndexes(connection, sources[i]);
        if (auto failed = CountSource(connection, sources[i], i, sources.size() > 1, filter, counter, ids, damaged))
            return failed;
        // After the runs: a practice spelling counted among a pupil's
        // spellings would send the runs' counting the longer way.
        if (auto failed = practice.ReadSessions(connection, sources[i], counter)) return failed;
    }
    if (auto failed = practice.CountPupils(sources, counter)) return failed;
    if (damaged) SortDamaged(*damaged);
    out = counter.Finish();
    return std::nullopt;
}

}  // namespace report
