// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/forget/forget_practice.h"

#include "report/engines/practice_engine.h"
#include "report/sources/connection.h"

#include <QSqlQuery>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace report {

std::optional<SourceError> PracticeKept(const Connection& connection, const Source& source, bool* kept) {
    QSqlQuery present(connection.Database());
    present.setForwardOnly(true);
    // Only a first value of exactly 2 sets `*kept` to true: 0, 1 or no row gives false. When the
    // query fails, `*kept` is left unwritten.
    if (auto failed = connection.Exec(present, PracticeEngineOf(source).tablesKept)) return failed;
    *kept = present.next() && present.value(0).toInt() == 2;
    return connection.Finished(present);
}

std::optional<SourceError> ReadNamedSessions(const Source& source, const std::function<void(const NamedRun&)>& take) {
    Connection connection(source, false);
    if (auto failed = connection.Open()) return failed;
    bool kept = false;
    // Asked first because selecting from a missing table would fail, and PlanForgetting stops at
    // the first error; a journal without the tables yields no sessions and no error.
    if (auto failed = PracticeKept(connection, source, &kept)) return failed;
    if (!kept) return std::nullopt;
    // An account that may not read them is told so: the pupil's practice
    // is not left behind unsaid.
    QSqlQuery sessions(connection.Database());
    sessions.setForwardOnly(true);
    if (auto failed = connection.Exec(sessions, u"SELECT session_id, class_name, surname, first_name FROM practice_sessions"_s))
        return failed;
    // One object serves all rows, its `runId` holding the session's identifier, so `take` must
    // copy what it keeps.
    NamedRun session;
    while (sessions.next()) {
        session.runId = sessions.value(0).toString();
        session.className = sessions.value(1).toString();
        session.surname = sessions.value(2).toString();
        session.firstName = sessions.value(3).toString();
        take(session);
    }
    // next() also returns false when reading breaks off, after `take` may already have received
    // some sessions.
    return connection.Finished(sessions);
}

}  // namespace report
