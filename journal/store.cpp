// SPDX-License-Identifier: GPL-3.0-or-later
#include "journal/store.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "journal/connection.h"

namespace journal {

namespace {

// Moves finished runs into the journal's tables and back out, turning UTF-8 strings into bound
// QString values on the way in and reversing that on the way out. A run row and its answer rows
// share one transaction, so a reader finds both or neither. Undelivered() picks the runs that have
// no row in delivered or refused, and MarkDelivered() adds the row that drops a run from its next
// result. Marking belongs after a successful insert at the destination: if the mark is lost, the
// run is offered again and the repeated insert changes nothing.
QVariant Text(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }
// A NULL column comes back as an empty string, so the two can't be told apart after reading.
std::string Utf8(const QVariant& value) { return value.toString().toStdString(); }

// Rolled back while the failed statement is still prepared: freeing it in
// an aborted transaction would fail with a warning.
bool Fail(QSqlDatabase& db, const QSqlQuery& query, QString* problem, QSqlError* error) {
    *problem = Cause(query.lastError());
    // Taken from the query, not the connection, so the caller sees why the statement failed
    // whatever the rollback does.
    if (error) *error = query.lastError();
    db.rollback();
    return false;
}

}  // namespace

// True means the run is in the table, not that this call put it there: a duplicate also succeeds.
// After false the transaction is already over, so the caller must not go on adding to it.
bool InsertRunInTransaction(QSqlDatabase db, const StoredRun& stored, QString* problem, QSqlError* error, AnswerTimes times) {
    QSqlQuery run(db);
    if (!run.prepare(QStringLiteral("INSERT INTO runs (run_id, finished_utc, utc_offset_minutes, first_name, surname, class_name,"
                                    " right_count, grade, program_version, host_name) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
                                    // Without a conflict column: naming run_id would need the right to
                                    // read it, and the key is the table's only unique constraint.
                                    " ON CONFLICT DO NOTHING")))
        return Fail(db, run, problem, error);
    const Stamp& s = stored.stamp;
    const Run& r = stored.run;
    // Values bind by position, so this list must keep the order of the ten columns named in the
    // INSERT.
    for (const QVariant& value :
         {Text(s.runId), Text(s.finishedUtc), QVariant(s.utcOffsetMinutes), Text(r.firstName), Text(r.surname),
          Text(r.className), QVariant(r.rightCount), QVariant(r.grade), Text(s.programVersion), Text(s.hostName)})
        run.addBindValue(value);
    if (!run.exec()) return Fail(db, run, problem, error);
    // A conflict affects 0 rows and skips the answers. Their INSERT has no conflict clause, so
    // repeating them would fail or double them.
    if (run.numRowsAffected() == 1) {
        // A new run: its answers are new too (a run already there came with
        // all of them in its own transaction).
        QSqlQuery answer(db);
        const bool withTimes = times == AnswerTimes::Kept;
        // The shorter statement never names answer_ms, so it can be prepared on a table that lacks
        // the column.
        if (!answer.prepare(withTimes ? QStringLiteral("INSERT INTO answers (run_id, question_no, factor1, factor2, product,"
                                                       " typed_text, typed_value, answer_ms) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
                                      : QStringLiteral("INSERT INTO answers (run_id, question_no, factor1, factor2, product,"
                                                       " typed_text, typed_value) VALUES (?, ?, ?, ?, ?, ?, ?)")))
            return Fail(db, answer, problem, error);
        // Prepared once and executed per answer, each round replacing the bound values. If the
        // fifth answer fails, Fail() undoes the run row and the four answers before it.
        for (const Answer& a : r.answers) {
            answer.bindValue(0, Text(s.runId));
            answer.bindValue(1, a.number);
            answer.bindValue(2, a.factor1);
            answer.bindValue(3, a.factor2);
            answer.bindValue(4, a.product);
            answer.bindValue(5, Text(a.typedText));
            answer.bindValue(6, QVariant(qlonglong(a.typedValue)));
            // Position 7 exists only in the longer statement. An absent time is bound as a typed
            // NULL, not 0, so that Undelivered() reads it back as absent.
            if (withTimes)
                answer.bindValue(7, a.milliseconds ? QVariant(qlonglong(*a.milliseconds))
                                                   : QVariant(QMetaType(QMetaType::LongLong)));
            if (!answer.exec()) return Fail(db, answer, problem, error);
        }
    }
    return true;
}

bool InsertRun(QSqlDatabase db, const StoredRun& stored, QString* problem, QSqlError* error, AnswerTimes times) {
    if (!db.transaction()) {
        *problem = Cause(db.lastError());
        if (error) *error = db.lastError();
        return false;
    }
    // No rollback here: Fail() has already done it.
    if (!InsertRunInTransaction(db, stored, problem, error, times)) return false;
    if (!db.commit()) {
        *problem = Cause(db.lastError());
        // Copied before the rollback, which may replace the connection's last error.
        if (error) *error = db.lastError();
        // A failed commit can leave the transaction open, and the next transaction() on this
        // connection would then fail.
        db.rollback();
        return false;
    }
    return true;
}

// Works in two passes: the runs first, then the answers of each. If the second pass fails, `runs`
// already holds runs with missing answers, so use it only after true.
bool Undelivered(QSqlDatabase db, int limit, std::vector<StoredRun>* runs, QString* problem) {
    runs->clear();
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // The run_id settles ties between equal finish times, so LIMIT cuts at a repeatable place.
    // With three runs waiting and a limit of 2, the third appears once one of the older two is
    // marked.
    if (!query.prepare(QStringLiteral("SELECT r.run_id, r.finished_utc, r.utc_offset_minutes, r.first_name, r.surname, r.class_name,"
                                      " r.right_count, r.grade, r.program_version, r.host_name FROM runs r"
                                      " WHERE NOT EXISTS (SELECT 1 FROM delivered d WHERE d.run_id = r.run_id)"
                                      " AND NOT EXISTS (SELECT 1 FROM refused f WHERE f.run_id = r.run_id)"
                                      " ORDER BY r.finished_utc, r.run_id LIMIT ?"))) {
        *problem = Cause(query.lastError());
        return false;
    }
    query.addBindValue(limit);
    if (!query.exec()) {
        *problem = Cause(query.lastError());
        return false;
    }
    while (query.next()) {
        StoredRun stored;
        stored.stamp.runId = Utf8(query.value(0));
        stored.stamp.finishedUtc = Utf8(query.value(1));
        stored.stamp.utcOffsetMinutes = query.value(2).toInt();
        stored.run.firstName = Utf8(query.value(3));
        stored.run.surname = Utf8(query.value(4));
        stored.run.className = Utf8(query.value(5));
        stored.run.rightCount = query.value(6).toInt();
        stored.run.grade = query.value(7).toInt();
        stored.stamp.programVersion = Utf8(query.value(8));
        stored.stamp.hostName = Utf8(query.value(9));
        runs->push_back(std::move(stored));
    }
    // A run kept beside the journal by an older program has no times.
    QSqlQuery columns(db);
    // Stays false if the lookup fails too; the runs are then read without times.
    bool times = false;
    if (columns.exec(QStringLiteral("SELECT 1 FROM pragma_table_info('answers') WHERE name = 'answer_ms'")))
        times = columns.next();
    // next() stopped at the first row, so the statement is still active; finish() releases it
    // before the answers are read.
    columns.finish();
    QSqlQuery answers(db);
    answers.setForwardOnly(true);
    // Selecting NULL in place of the missing column keeps seven columns, so index 6 below is valid
    // either way. Only these two fixed words are spliced into the SQL; the run_id stays bound.
    if (!answers.prepare(QStringLiteral("SELECT question_no, factor1, factor2, product, typed_text, typed_value, %1"
                                        " FROM answers WHERE run_id = ? ORDER BY question_no")
                             .arg(times ? QStringLiteral("answer_ms") : QStringLiteral("NULL")))) {
        *problem = Cause(answers.lastError());
        return false;
    }
    for (StoredRun& stored : *runs) {
        answers.bindValue(0, Text(stored.stamp.runId));
        if (!answers.exec()) {
            *problem = Cause(answers.lastError());
            return false;
        }
        while (answers.next()) {
            Answer a;
            a.number = answers.value(0).toInt();
            a.factor1 = answers.value(1).toInt();
            a.factor2 = answers.value(2).toInt();
            a.product = answers.value(3).toInt();
            a.typedText = Utf8(answers.value(4));
            a.typedValue = answers.value(5).toLongLong();
            // A NULL leaves the time unset, distinct from a measured 0.
            if (!answers.value(6).isNull()) a.milliseconds = answers.value(6).toLongLong();
            stored.run.answers.push_back(std::move(a));
        }
    }
    return true;
}

// Marking a run again is no error: OR IGNORE passes over a row that conflicts with a key, keeping
// the first delivery time. True therefore means the statement ran, not that a row was added.
bool MarkDelivered(QSqlDatabase db, const std::string& runId, QString* problem) {
    QSqlQuery mark(db);
    if (!mark.prepare(QStringLiteral("INSERT OR IGNORE INTO delivered (run_id, delivered_utc) VALUES (?, ?)"))) {
        *problem = Cause(mark.lastError());
        return false;
    }
    mark.addBindValue(Text(runId));
    mark.addBindValue(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    if (!mark.exec()) {
        *problem = Cause(mark.lastError());
        return false;
    }
    return true;
}

}  // namespace journal
