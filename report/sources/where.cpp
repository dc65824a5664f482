// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/sources/where.h"

#include "report/engines/engine.h"
#include "report/sources/connection.h"
#include "roster/matching.h"

#include <QDateTime>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace report {

namespace {

// Past this many spellings of one name the list is left to the program.
constexpr int kMostSpellings = 500;

// `column` goes into the statement as text, since a placeholder can stand for a value but not for
// a name; the callers pass fixed names.
std::optional<SourceError> Distinct(const Connection& connection, const QString& column, QStringList& out) {
    QSqlQuery query(connection.Database());
    query.setForwardOnly(true);
    if (auto failed = connection.Exec(query, u"SELECT DISTINCT "_s + column + u" FROM runs"_s)) return failed;
    while (query.next()) out << query.value(0).toString();
    return connection.Finished(query);
}

QString Placeholders(qsizetype count) {
    QStringList marks;
    for (qsizetype i = 0; i < count; ++i) marks << QStringLiteral("?");
    return marks.join(u", "_s);
}

void In(Where& where, const QString& column, const QStringList& spellings) {
    // No matching spelling means no matching run: `nothing` lets the caller skip its query, and no
    // empty list of placeholders is written.
    if (spellings.isEmpty()) {
        where.nothing = true;
        return;
    }
    // Without the condition the choice is only wider, so the rows' names must still be tested with
    // Filter::SelectsNames(). 500 spellings still make a list, 501 do not.
    if (spellings.size() > kMostSpellings) return;
    where.conditions << column + u" IN ("_s + Placeholders(spellings.size()) + u')';
    // Where::Bind() binds by position, so values must be added in the order of their conditions.
    for (const QString& spelling : spellings) where.values << spelling;
}


}  // namespace

// A null className means no class was chosen. Otherwise both sides are folded: «3-Б» and «3 "б"»
// both become «3б».
bool Filter::SelectsClass(const QString& runClass) const {
    return className.isNull() || ClassKey(runClass) == ClassKey(className);
}

bool Filter::SelectsNames(const QString& runClass, const QString& surname, const QString& firstName) const {
    if (!SelectsClass(runClass)) return false;
    return pupil.isNull() || PupilChosen(pupil, firstName, surname);
}

std::optional<SourceError> Select(const Connection& connection, const Source& source, const Filter& filter, Where& where) {
    if (!filter.className.isNull()) {
        QStringList all, matching;
        // The database does not know ClassKey(), so the journal's distinct spellings are fetched
        // and tested here.
        if (auto failed = Distinct(connection, u"class_name"_s, all)) return failed;
        for (const QString& spelling : all)
            if (filter.SelectsClass(spelling)) matching << spelling;
        In(where, u"r.class_name"_s, matching);
    }
    // A surname alone chosen is sought in either field of every run.
    if (!filter.pupil.isNull() && !where.nothing && PupilNameKey(filter.pupil, {}).contains(u' ')) {
        // "Анна Мария Петрова", or "Петрова Анна Мария": the surname is
        // some of the words, in whichever order they were given (a given
        // name's everyday form as the name).
        const QStringList words = PupilNameKey(filter.pupil, {}).split(u' ', Qt::SkipEmptyParts);
        const QSet<QString> given(words.cbegin(), words.cend());
        QStringList all, matching;
        if (words.size() > 1)
            if (auto failed = Distinct(connection, u"surname"_s, all)) return failed;
        for (const QString& spelling : all) {
            // Folded as the chosen name was, so that case and everyday forms do not matter. For
            // «Анна Мария Петрова» the surnames «Петрова» and «мария петрова» pass, «Иванова» does
            // not.
            const QStringList its = PupilNameKey(spelling, {}).split(u' ', Qt::SkipEmptyParts);
            if (!its.isEmpty() && its.size() < words.size() &&
                std::all_of(its.cbegin(), its.cend(), [&](const QString& word) { return given.contains(word); }))
                matching << spelling;
        }
        In(where, u"r.surname"_s, matching);
    }
    if ((filter.since.isValid() || filter.until.isValid()) && !where.nothing) {
        // The local day of a run is that of its own offset; the times of
        // the day's runs lie within the journal's offsets of it.
        QSqlQuery offsets(connection.Database());
        if (auto failed = connection.Exec(offsets, u"SELECT min(utc_offset_minutes), max(utc_offset_minutes) FROM runs"_s))
            return failed;
        // An aggregate without GROUP BY gives one row even for an empty table, with nulls in it,
        // so a journal without runs ends here.
        if (!offsets.next() || offsets.value(0).isNull()) {
            where.nothing = true;
            return connection.Finished(offsets);
        }
        const qint64 least = offsets.value(0).toLongLong(), most = offsets.value(1).toLongLong();
        const QString format = u"yyyy-MM-ddTHH:mm:ss.zzzZ"_s;
        const QString& localDay = EngineOf(source).localDay;
        const QString& day = EngineOf(source).day;
        // The largest offset reaches midnight first. With `most` 300, since 2026-09-01 gives the
        // bound 2026-08-31T19:00:00.000Z; the second condition then tests each run's own local
        // day.
        if (filter.since.isValid()) {
            where.conditions << u"r.finished_utc >= ?"_s << localDay + u" >= "_s + day;
            where.values << QDateTime(filter.since, QTime(0, 0), Qt::UTC).addSecs(-most * 60).toString(format)
                         << filter.since.toString(Qt::ISODate);
        }
        // The smallest offset reaches the next midnight last. With `least` 180, until 2026-09-01
        // gives the bound 2026-09-01T21:00:00.000Z, itself excluded.
        if (filter.until.isValid()) {
            where.conditions << u"r.finished_utc < ?"_s << localDay + u" <= "_s + day;
            where.values << QDateTime(filter.until.addDays(1), QTime(0, 0), Qt::UTC).addSecs(-least * 60).toString(format)
                         << filter.until.toString(Qt::ISODate);
        }
    }
    return std::nullopt;
}

QString ByTime(const Source& source) { return EngineOf(source).byTime; }

// The separator keeps the fields apart: «аб», «в» and «а», «бв» would otherwise give one key.
// Nothing is folded, so spellings that differ in case stay distinct.
QString SpellingKey(const QString& className, const QString& surname, const QString& firstName) {
    return className + u'\x1f' + surname + u'\x1f' + firstName;
}

}  // namespace report
