// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/practice/read_practice.h"

#include "report/engines/practice_engine.h"
#include "report/practice/count_practice.h"
#include "report/sources/connection.h"
#include "report/sources/run_ids.h"
#include "report/sources/where.h"

#include <QDateTime>
#include <QHash>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <cstdint>
#include <memory>

using namespace Qt::StringLiterals;

namespace report {

namespace {

// The classes of the sessions that the filter's class selects, as typed:
// the statement then chooses them by the index of the sessions' names.
std::optional<SourceError> ChooseClasses(const Connection& connection, const Filter& filter, Where& where) {
    if (filter.className.isNull()) return std::nullopt;
    QSqlQuery query(connection.Database());
    query.setForwardOnly(true);
    if (auto failed = connection.Exec(query, u"SELECT DISTINCT class_name FROM practice_sessions"_s)) return failed;
    QStringList marks;
    while (query.next()) {
        const QString spelling = query.value(0).toString();
        if (!filter.SelectsClass(spelling)) continue;
        marks << u"?"_s;
        where.values << spelling;
    }
    if (marks.isEmpty()) where.nothing = true;
    where.conditions << u"s.class_name IN ("_s + marks.join(u", "_s) + u')';
    return connection.Finished(query);
}

// The spellings of one pupil, as a condition on the names of `table`'s rows.
Where OfSpellings(const QString& table, const std::vector<QStringList>& spellings) {
    Where where;
    QStringList each;
    for (const QStringList& spelling : spellings) {
        each << u"(%1.class_name = ? AND %1.surname = ? AND %1.first_name = ?)"_s.arg(table);
        where.values << spelling[0] << spelling[1] << spelling[2];
    }
    where.conditions << u'(' + each.join(u" OR "_s) + u')';
    return where;
}

// A test's answers (test = true) or the practice's typed from memory, one
// row each: sitting, time, offset, factors, right, milliseconds, and the
// spelling (class, surname, first name).
QString AnswersOf(bool test, const Where& where) {
    if (test)
        return u"SELECT r.run_id, r.finished_utc, r.utc_offset_minutes, a.factor1, a.factor2, "
               "CASE WHEN a.typed_value = a.product THEN 1 ELSE 0 END, a.answer_ms, r.class_name, r.surname, "
               "r.first_name FROM runs r "
               "JOIN answers a ON a.run_id = r.run_id"_s +
               where.Clause(u"a.factor1 BETWEEN 1 AND 9 AND a.factor2 BETWEEN 1 AND 9"_s);
    return u"SELECT s.session_id, a.answered_utc, s.utc_offset_minutes, a.factor1, a.factor2, a.is_right, a.answer_ms, "
           "s.class_name, s.surname, s.first_name FROM practice_sessions s JOIN practice_answers a ON a.session_id = s.session_id"_s +
           where.Clause(u"a.shown_first = 0 AND a.factor1 BETWEEN 1 AND 9 AND a.factor2 BETWEEN 1 AND 9"_s);
}

// A batch of pupils' answers from one journal, each to its pupil (`owner`:
// SpellingKey() -> into `answers`), but for those of sittings an earlier
// journal gave (`earlier`); the sittings given here into `here` (only when
// `several` journals are read).
struct Batch {
    QHash<QString, std::size_t> owner;
    std::vector<std::vector<PupilAnswer>> answers;
    QSet<QString> earlier;
};
std::optional<SourceError> ReadAnswers(const Connection& connection, const QString& statement, const Where& where,
                                       bool practice, bool several, Batch& batch, QSet<QString>& here) {
    QSqlQuery query(connection.Database());
    if (auto failed = Execute(connection, query, statement, where)) return failed;
    while (query.next()) {
        const auto owner = batch.owner.constFind(SpellingKey(query.value(7).toString(), query.value(8).toString(),
                                                             query.value(9).toString()));
        if (owner == batch.owner.cend()) continue;
        if (several) {
            const QString sitting = query.value(0).toString();
            if (batch.earlier.contains(sitting)) continue;
            here.insert(sitting);
        }
        PupilAnswer answer;
        answer.utcMs = UtcMs(query.value(1).toString());
        answer.offsetMinutes = query.value(2).toInt();
        answer.fact = practice::IndexOf({query.value(3).toInt(), query.value(4).toInt()});
        answer.right = query.value(5).toInt() != 0;
        answer.ms = query.value(6).isNull() ? -1 : query.value(6).toLongLong();
        answer.practice = practice;
        batch.answers[*owner].push_back(answer);
    }
    return connection.Finished(query);
}

}  // namespace

PracticeReader::PracticeReader(const Filter& filter, practice::Millis threshold) : filter_(filter), threshold_(threshold) {
    // The standings are those at the end of the last day chosen, else now.
    if (filter_.until.isValid()) {
        end_ = LocalMidnight(filter_.until.addDays(1)) - 1;
    } else {
        const QDateTime now = QDateTime::currentDateTime();
        end_ = now.toMSecsSinceEpoch() + std::int64_t(now.offsetFromUtc()) * 1000;
    }
}

std::optional<SourceError> PracticeReader::ReadSessions(const Connection& connection, const Source& source, Counter& counter) {
    QSqlQuery present(connection.Database());
    present.setForwardOnly(true);
    if (auto failed = connection.Exec(present, PracticeEngineOf(source).tablesPresent)) return failed;
    withPractice_.push_back(present.next() && present.value(0).toInt() == 2);
    if (auto failed = connection.Finished(present)) return failed;
    if (!withPractice_.back()) return std::nullopt;
    Where where;
    if (auto failed = ChooseClasses(connection, filter_, where)) return failed;
    if (where.nothing) return std::nullopt;
    // A session never ended (the program was cut off) lasted to its last
    // answer, found by the answers' key.
    QSqlQuery sessions(connection.Database());
    if (auto failed = Execute(connection, sessions,
                              u"SELECT s.class_name, s.surname, s.first_name, s.session_id, s.started_utc, "
                              "s.utc_offset_minutes, coalesce(s.ended_utc, (SELECT a.answered_utc FROM practice_answers a "
                              "WHERE a.session_id = s.session_id ORDER BY a.answer_no DESC LIMIT 1), s.started_utc) "
                              "FROM practice_sessions s"_s +
                                  where.Clause(),
                              where))
        return failed;
    while (sessions.next()) {
        const PracticeSitting sitting{UtcMs(sessions.value(4).toString()), UtcMs(sessions.value(6).toString()),
                                      sessions.value(5).toInt()};
        if (sitting.StartLocal() > end_) continue;
        const QString id = sessions.value(3).toString();
        if (sessions_.contains(id)) continue;
        const int spelling = counter.Pupil(sessions.value(0).toString(), sessions.value(1).toString(),
                                           sessions.value(2).toString());
        if (spelling < 0) continue;
        sessions_.insert(id);
        counter.AddPracticeSession(spelling, sitting);
    }
    return connection.Finished(sessions);
}

// The week the page names this week: that of the last day chosen, else of
// the latest run counted, else of the latest session.
PracticeDates PracticeReader::DatesOf(const Counter& counter, const std::vector<Counter::Practising>& pupils) const {
    PracticeDates dates;
    dates.threshold = threshold_;
    dates.end = end_;
    if (filter_.since.isValid()) dates.since = LocalMidnight(filter_.since);
    QDate last = filter_.until.isValid() ? filter_.until : counter.LastRunDay();
    if (!last.isValid()) {
        practice::Millis latest = INT64_MIN;
        for (const Counter::Practising& pupil : pupils)
            for (const PracticeSitting& sitting : pupil.sittings) latest = std::max(latest, sitting.StartLocal());
        last = LocalDayOf(latest);
    }
    dates.thisWeek = last.addDays(1 - last.dayOfWeek());
    return dates;
}

std::optional<SourceError> PracticeReader::CountPupils(const std::vector<Source>& sources, Counter& counter) {
    std::vector<Counter::Practising> pupils = counter.PractisingPupils();
    if (pupils.empty()) return std::nullopt;
    const PracticeDates dates = DatesOf(counter, pupils);
    std::vector<std::unique_ptr<Connection>> connections;
    for (const Source& source : sources) {
        connections.push_back(std::make_unique<Connection>(source, false));
        if (auto failed = connections.back()->Open()) return failed;
    }
    const bool several = sources.size() > 1;
    // In batches of pupils (the engine says how many spellings; of several
    // journals, the smallest): only a batch's answers are held at a time.
    std::size_t most = SIZE_MAX;
    for (const Source& source : sources) most = std::min(most, PracticeEngineOf(source).batchSpellings);
    for (std::size_t first = 0, next = 0; first < pupils.size(); first = next) {
        Batch batch;
        std::vector<QStringList> spellings;
        for (; next < pupils.size() && (next == first || spellings.size() + pupils[next].spellings.size() <= most); ++next)
            for (const QStringList& spelling : pupils[next].spellings) {
                spellings.push_back(spelling);
                batch.owner.insert(SpellingKey(spelling[0], spelling[1], spelling[2]), next - first);
            }
        batch.answers.resize(next - first);
        const Where runs = OfSpellings(u"r"_s, spellings), practised = OfSpellings(u"s"_s, spellings);
        for (std::size_t i = 0; i < sources.size(); ++i) {
            QSet<QString> here;
            if (auto failed = ReadAnswers(*connections[i], AnswersOf(true, runs), runs, false, several, batch, here))
                return failed;
            if (i < withPractice_.size() && withPractice_[i])
                if (auto failed = ReadAnswers(*connections[i], AnswersOf(false, practised), practised, true, several, batch,
                                              here))
                    return failed;
            batch.earlier.unite(here);
        }
        for (std::size_t p = first; p < next; ++p) {
            PracticeComparison comparison;
            PupilPractice practice = CountPupilPractice(batch.answers[p - first], pupils[p].sittings, dates, comparison);
            counter.SetPractice(pupils[p].pupil, std::move(practice), comparison);
            batch.answers[p - first] = {};
        }
    }
    return std::nullopt;
}

}  // namespace report
