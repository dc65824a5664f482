// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/lines/cursor.h"

#include "report/sources/run_ids.h"

#include <QVariant>

using namespace Qt::StringLiterals;

namespace report {

namespace {

// Whether cursor a's run read ahead comes before b's: by time, then
// identifier; of the same run, the earlier source's first.
bool Before(const Cursor& a, const Cursor& b) {
    if (a.runMs != b.runMs) return a.runMs < b.runMs;
    if (a.run.runId != b.run.runId) return a.run.runId < b.run.runId;
    return a.sourceNo < b.sourceNo;
}

}  // namespace

const QString kRunColumns =
    u"r.run_id, r.finished_utc, r.utc_offset_minutes, r.first_name, r.surname, r.class_name, r.grade, r.right_count"_s;

void ReadRunColumns(const QSqlQuery& q, Cursor& c) {
    c.run.runId = q.value(0).toString();
    c.runMs = UtcMs(q.value(1).toString());
    c.run.finishedUtc = UtcTime(c.runMs);
    c.run.utcOffsetMinutes = q.value(2).toInt();
    c.run.firstName = q.value(3).toString();
    c.run.surname = q.value(4).toString();
    c.run.className = q.value(5).toString();
    c.run.grade = q.value(6).toInt();
    c.run.rightCount = q.value(7).toInt();
}

// Opens the cursor's source and chooses its runs.
std::optional<SourceError> OpenCursor(Cursor& c, const Source& source, std::uint32_t sourceNo, const Filter& filter,
                                      Where& where) {
    c.sourceNo = sourceNo;
    c.connection = std::make_unique<Connection>(source, false);
    if (auto failed = c.connection->Open()) return failed;
    MakeIndexes(*c.connection, source);
    // Damaged runs come in the lines too, told apart as they are read: one
    // pass over the journal rather than a second for them alone.
    return Select(*c.connection, source, filter, where);
}

// Gives the cursor its query; false, the cursor at its end, when its source
// holds no run of the choice.
bool StartQuery(Cursor& c, const Where& where) {
    c.query = std::make_unique<QSqlQuery>(c.connection->Database());
    c.atEnd = where.nothing;
    return !c.atEnd;
}

Cursor* Earliest(std::vector<Cursor>& cursors) {
    Cursor* next = nullptr;
    for (Cursor& c : cursors)
        if (!c.atEnd && (!next || Before(c, *next))) next = &c;
    return next;
}

}  // namespace report
