// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/practice_journal.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include "journal/connection.h"

namespace sample {

namespace {

// Writes practice sessions into a journal through two prepared statements, one row for a session
// and then one for each of its answers. InsertPractice works on a connection the caller has opened
// and leaves the transaction to the caller. AddPracticeToSqlite opens a connection of its own and
// commits only once the last row is in. The first statement that fails ends the work, and its
// message goes into `problem`.
QString Utc(const QDateTime& time) { return time.toUTC().toString(Qt::ISODateWithMs); }

// Returning false lets a caller report and leave in one statement; `problem` may be null.
bool Failed(const QSqlQuery& query, QString* problem) {
    if (problem) *problem = query.lastError().text();
    return false;
}

}  // namespace

bool InsertPractice(QSqlDatabase db, const std::vector<PracticeSessionRow>& sessions, QString* problem) {
    QSqlQuery session(db), answer(db);
    if (!session.prepare(QStringLiteral(
            "INSERT INTO practice_sessions (session_id, started_utc, ended_utc, utc_offset_minutes, first_name, surname, "
            "class_name, program_version, host_name) VALUES (?, ?, ?, ?, ?, ?, ?, '1.0.0', 'class-pc-1')")))
        return Failed(session, problem);
    if (!answer.prepare(QStringLiteral(
            "INSERT INTO practice_answers (session_id, answer_no, factor1, factor2, typed_text, is_right, answer_ms, "
            "shown_first, answered_utc) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")))
        return Failed(answer, problem);
    for (const PracticeSessionRow& row : sessions) {
        const QString id = row.sessionId.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : row.sessionId;
        // Bound by position, so the order must follow the column list above. A session without an
        // end binds a typed null, which is stored as NULL.
        const QVariantList values{id,
                                  Utc(row.startedUtc),
                                  row.endedUtc ? QVariant(Utc(*row.endedUtc)) : QVariant(QMetaType(QMetaType::QString)),
                                  row.utcOffsetMinutes,
                                  row.firstName,
                                  row.surname,
                                  row.className};
        for (int i = 0; i < values.size(); ++i) session.bindValue(i, values[i]);
        if (!session.exec()) return Failed(session, problem);
        int number = 0;
        for (const PracticeAnswerRow& a : row.answers) {
            const int product = a.factor1 * a.factor2;
            // Answers are numbered from 1 within each session. The typed text agrees with
            // is_right: 6 and 7 give "42" when right and "43" when wrong.
            const QVariantList fields{id,
                                      ++number,
                                      a.factor1,
                                      a.factor2,
                                      QString::number(a.right ? product : product + 1),
                                      a.right ? 1 : 0,
                                      a.ms ? QVariant(qlonglong(*a.ms)) : QVariant(QMetaType(QMetaType::LongLong)),
                                      a.shownFirst ? 1 : 0,
                                      Utc(a.answeredUtc)};
            for (int i = 0; i < fields.size(); ++i) answer.bindValue(i, fields[i]);
            if (!answer.exec()) return Failed(answer, problem);
        }
    }
    return true;
}

bool AddPracticeToSqlite(const QString& path, const std::vector<PracticeSessionRow>& sessions, QString* problem) {
    // Numbers the connections, as adding one under a name in use would replace the earlier one.
    static int serial = 0;
    const QString name = QStringLiteral("sample-practice-%1").arg(++serial);
    bool done = false;
    {
        // The inner block ends this handle before CloseDatabase: Qt wants no copy in use when a
        // connection is removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        done = db.open() && db.transaction() && InsertPractice(db, sessions, problem) && db.commit();
        // Keeps a message from InsertPractice; the connection's own error fills in only for open,
        // transaction or commit. `problem` must therefore come in empty.
        if (!done && problem && problem->isEmpty()) *problem = db.lastError().text();
    }
    journal::CloseDatabase(name);
    return done;
}

}  // namespace sample
