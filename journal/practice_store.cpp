// SPDX-License-Identifier: GPL-3.0-or-later
#include "journal/practice_store.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <tuple>
#include <utility>

#include "journal/connection.h"
#include "journal/history.h"

namespace journal {

namespace {

// Passes the byte count, so a text with a NUL inside is bound whole. The value is bound as a
// QString, and Utf8() turns it back when a row is read.
QVariant Text(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }
std::string Utf8(const QVariant& value) { return value.toString().toStdString(); }
// An unknown time becomes a typed SQL NULL, not 0, so that the readers below, which test isNull(),
// can tell "no time" from an answer given in 0 ms.
QVariant Milliseconds(const std::optional<std::int64_t>& ms) {
    return ms ? QVariant(qlonglong(*ms)) : QVariant(QMetaType(QMetaType::LongLong));
}

// Prepares, binds and executes one statement. The values go to the question marks by position, so
// their order and count must match the SQL. On success the query stands before its first row and
// neither problem nor error is touched; when prepare or exec fails, both are filled from the
// query's last error, error only when the caller gave one.
bool Run(QSqlQuery& query, const QString& sql, const QList<QVariant>& values, QString* problem, QSqlError* error = nullptr) {
    if (query.prepare(sql)) {
        for (const QVariant& value : values) query.addBindValue(value);
        if (query.exec()) return true;
    }
    *problem = Cause(query.lastError());
    if (error) *error = query.lastError();
    return false;
}

// A session identifier already in the table is no error: the statement succeeds with no row
// affected. InsertPractice() reads that count to tell a new session from one sent before.
const QString kInsertSession = QStringLiteral(
    "INSERT INTO practice_sessions (session_id, started_utc, ended_utc, utc_offset_minutes, first_name, surname,"
    " class_name, program_version, host_name) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING");

// The values stand in the column order of kInsertSession; a column added to one must be added at
// the same place in the other. A session still open binds NULL as its end.
QList<QVariant> SessionValues(const PracticeSession& s) {
    return {Text(s.sessionId),
            Text(s.startedUtc),
            s.endedUtc ? Text(*s.endedUtc) : QVariant(QMetaType(QMetaType::QString)),
            s.utcOffsetMinutes,
            Text(s.pupil.firstName),
            Text(s.pupil.surname),
            Text(s.pupil.className),
            Text(s.programVersion),
            Text(s.hostName)};
}

// Appends the answers of the session named in stored->session, so the identifier must be filled in
// first. A session without answers is a success that adds nothing.
bool ReadAnswers(QSqlDatabase& db, StoredPractice* stored, QString* problem) {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!Run(query,
             QStringLiteral("SELECT answer_no, factor1, factor2, typed_text, is_right, answer_ms, shown_first, answered_utc"
                            " FROM practice_answers WHERE session_id = ? ORDER BY answer_no"),
             {Text(stored->session.sessionId)}, problem))
        return false;
    while (query.next()) {
        KeptPracticeAnswer kept;
        kept.number = query.value(0).toInt();
        kept.answer.factor1 = query.value(1).toInt();
        kept.answer.factor2 = query.value(2).toInt();
        kept.answer.typedText = Utf8(query.value(3));
        kept.answer.right = query.value(4).toInt() != 0;
        // toLongLong() would turn NULL into 0, so the field is set only when a time was kept.
        if (!query.value(5).isNull()) kept.answer.milliseconds = query.value(5).toLongLong();
        kept.answer.shownFirst = query.value(6).toInt() != 0;
        kept.answeredUtc = Utf8(query.value(7));
        stored->answers.push_back(std::move(kept));
    }
    return true;
}

}  // namespace

// Also returns true when the identifier is already there; the stored row then keeps its old
// values.
bool InsertPracticeSession(QSqlDatabase db, const PracticeSession& session, QString* problem, QSqlError* error) {
    QSqlQuery query(db);
    return Run(query, kInsertSession, SessionValues(session), problem, error);
}

// The number comes from the table itself: max() without GROUP BY gives one row even when nothing
// matches, so the first answer gets coalesce(NULL, 0) + 1 = 1, and after answers 1 to 3 the next
// gets 4. The session identifier is bound twice, first as the value to insert and last for the
// WHERE.
bool InsertPracticeAnswer(QSqlDatabase db, const std::string& sessionId, const PracticeAnswer& a,
                          const std::string& answeredUtc, QString* problem, QSqlError* error) {
    QSqlQuery query(db);
    // One statement: numbered and kept in the same commit.
    return Run(query,
               QStringLiteral("INSERT INTO practice_answers (session_id, answer_no, factor1, factor2, typed_text, is_right,"
                              " answer_ms, shown_first, answered_utc) SELECT ?, coalesce(max(answer_no), 0) + 1,"
                              " ?, ?, ?, ?, ?, ?, ? FROM practice_answers WHERE session_id = ?"),
               {Text(sessionId), a.factor1, a.factor2, Text(a.typedText), a.right ? 1 : 0, Milliseconds(a.milliseconds),
                a.shownFirst ? 1 : 0, Text(answeredUtc), Text(sessionId)},
               problem, error);
}

// Only an open session is ended, so the first end time stands. A second call, or an unknown
// identifier, updates no row and returns false with a problem; error stays untouched then, because
// no statement failed.
bool EndPracticeSession(QSqlDatabase db, const std::string& sessionId, const std::string& endedUtc, QString* problem,
                        QSqlError* error) {
    QSqlQuery query(db);
    if (!Run(query, QStringLiteral("UPDATE practice_sessions SET ended_utc = ? WHERE session_id = ? AND ended_utc IS NULL"),
             {Text(endedUtc), Text(sessionId)}, problem, error))
        return false;
    if (query.numRowsAffected() == 1) return true;
    *problem = QStringLiteral("there is no open practice session %1").arg(Text(sessionId).toString());
    return false;
}

namespace {

// Every spelling of names that the journal's runs and sessions bear, each
// once: which of them are the pupil's is told in C++, as SQLite lowers no
// Cyrillic letter.
bool Spellings(QSqlDatabase& db, std::vector<Pupil>* spellings, QString* problem) {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!Run(query,
             QStringLiteral("SELECT first_name, surname, class_name FROM runs"
                            " UNION SELECT first_name, surname, class_name FROM practice_sessions"),
             {}, problem))
        return false;
    while (query.next()) spellings->push_back({Utf8(query.value(0)), Utf8(query.value(1)), Utf8(query.value(2))});
    return true;
}

}  // namespace

// Finds the spellings that SamePupil() takes for this pupil, then queries once for each by exact
// names. Spellings are distinct, so no row is read twice. Answers are gathered aside and handed
// over only at the end: a failure leaves the list empty.
bool ReadPastAnswers(QSqlDatabase db, const Pupil& pupil, std::vector<PastAnswer>* answers, QString* problem) {
    answers->clear();
    std::vector<Pupil> spellings;
    if (!Spellings(db, &spellings, problem)) return false;
    // Both halves must give the same nine columns in the same order, as the loop below reads them
    // by index. The leading 0 or 1 tells test from practice. A test answer's rightness is worked
    // out here by comparing the typed value with the product.
    const QString sql = QStringLiteral(
        "SELECT 0, r.finished_utc, a.factor1, a.factor2, a.typed_value = a.product, a.answer_ms, 0, a.question_no,"
        " r.run_id"
        " FROM runs r JOIN answers a ON a.run_id = r.run_id"
        " WHERE r.first_name = ? AND r.surname = ? AND r.class_name = ?"
        " UNION ALL"
        " SELECT 1, p.answered_utc, p.factor1, p.factor2, p.is_right, p.answer_ms, p.shown_first, p.answer_no,"
        " s.session_id"
        " FROM practice_sessions s JOIN practice_answers p ON p.session_id = s.session_id"
        " WHERE s.first_name = ? AND s.surname = ? AND s.class_name = ?");
    std::vector<std::pair<PastAnswer, int>> read;  // with its number in its sitting
    for (const Pupil& spelling : spellings) {
        if (!SamePupil(spelling, pupil)) continue;
        QSqlQuery query(db);
        query.setForwardOnly(true);
        // Each half of the UNION has three question marks of its own, hence the names bound twice.
        QList<QVariant> names{Text(spelling.firstName), Text(spelling.surname), Text(spelling.className)};
        if (!Run(query, sql, names + names, problem)) return false;
        while (query.next()) {
            PastAnswer past;
            past.kind = query.value(0).toInt() == 0 ? PastAnswer::Kind::Test : PastAnswer::Kind::Practice;
            past.answeredUtc = Utf8(query.value(1));
            past.factor1 = query.value(2).toInt();
            past.factor2 = query.value(3).toInt();
            // A comparison with a NULL typed value gives NULL, which toInt() reads as 0: the
            // answer counts as not right.
            past.right = query.value(4).toInt() != 0;
            if (!query.value(5).isNull()) past.milliseconds = query.value(5).toLongLong();
            past.shownFirst = query.value(6).toInt() != 0;
            past.sitting = Utf8(query.value(8));
            read.emplace_back(std::move(past), query.value(7).toInt());
        }
    }
    // Oldest first; a run's answers share its time and go in their order.
    std::sort(read.begin(), read.end(), [](const auto& a, const auto& b) {
        // The times are compared as text, which follows time because they share one fixed-width
        // UTC form. The sitting comes before the number so that two runs finished at the same
        // instant do not mix: A1, A2, B1, B2 and not A1, B1, A2, B2.
        return std::tie(a.first.answeredUtc, a.first.sitting, a.second) <
               std::tie(b.first.answeredUtc, b.first.sitting, b.second);
    });
    for (auto& [past, number] : read) answers->push_back(std::move(past));
    return true;
}

// With openBefore at 10:00, a session never ended is taken if it began at 09:00 and left if it
// began at 11:00, since it may still be going on; an ended one is taken whatever its start. The
// list is complete only when this returns true: a failure while reading answers leaves sessions in
// it without theirs.
bool UndeliveredPractice(QSqlDatabase db, int limit, const std::string& openBefore, std::vector<StoredPractice>* sessions,
                         QString* problem) {
    sessions->clear();
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!Run(query,
             QStringLiteral("SELECT session_id, started_utc, ended_utc, utc_offset_minutes, first_name, surname, class_name,"
                            " program_version, host_name FROM practice_sessions s"
                            " WHERE (ended_utc IS NOT NULL OR started_utc < ?)"
                            " AND NOT EXISTS (SELECT 1 FROM practice_delivered d WHERE d.session_id = s.session_id)"
                            " ORDER BY started_utc, session_id LIMIT ?"),
             {Text(openBefore), limit}, problem))
        return false;
    while (query.next()) {
        StoredPractice stored;
        PracticeSession& s = stored.session;
        s.sessionId = Utf8(query.value(0));
        s.startedUtc = Utf8(query.value(1));
        if (!query.value(2).isNull()) s.endedUtc = Utf8(query.value(2));
        s.utcOffsetMinutes = query.value(3).toInt();
        s.pupil = {Utf8(query.value(4)), Utf8(query.value(5)), Utf8(query.value(6))};
        s.programVersion = Utf8(query.value(7));
        s.hostName = Utf8(query.value(8));
        sessions->push_back(std::move(stored));
    }
    for (StoredPractice& stored : *sessions)
        if (!ReadAnswers(db, &stored, problem)) return false;
    return true;
}

// Session and answers are committed together or not at all, which is what lets a session row
// already there stand for all its answers. Sending one again therefore succeeds and changes
// nothing.
bool InsertPractice(QSqlDatabase db, const StoredPractice& stored, QString* problem, QSqlError* error) {
    if (!db.transaction()) {
        *problem = Cause(db.lastError());
        if (error) *error = db.lastError();
        return false;
    }
    QSqlQuery session(db);
    bool ok = Run(session, kInsertSession, SessionValues(stored.session), problem, error);
    // A session there already came with all its answers in its own
    // transaction.
    if (ok && session.numRowsAffected() == 1) {
        QSqlQuery answer(db);
        for (const KeptPracticeAnswer& kept : stored.answers) {
            const PracticeAnswer& a = kept.answer;
            // The answers keep the numbers they got in the local journal instead of being numbered
            // anew.
            ok = Run(answer,
                     QStringLiteral("INSERT INTO practice_answers (session_id, answer_no, factor1, factor2, typed_text,"
                                    " is_right, answer_ms, shown_first, answered_utc) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                     {Text(stored.session.sessionId), kept.number, a.factor1, a.factor2, Text(a.typedText), a.right ? 1 : 0,
                      Milliseconds(a.milliseconds), a.shownFirst ? 1 : 0, Text(kept.answeredUtc)},
                     problem, error);
            if (!ok) break;
        }
    }
    if (ok && db.commit()) return true;
    // Still ok here means that the commit itself failed. After a failed statement Run() has
    // already stored the cause, which must not be overwritten. The error is copied before the
    // rollback, which may set another.
    if (ok) {
        *problem = Cause(db.lastError());
        if (error) *error = db.lastError();
    }
    db.rollback();
    return false;
}

// To be called once InsertPractice() has succeeded, as UndeliveredPractice() passes over a marked
// session from then on. If the program stops between the two, the session is merely sent again.
// Marking twice keeps the first delivery time.
bool MarkPracticeDelivered(QSqlDatabase db, const std::string& sessionId, QString* problem) {
    QSqlQuery mark(db);
    return Run(mark, QStringLiteral("INSERT OR IGNORE INTO practice_delivered (session_id, delivered_utc) VALUES (?, ?)"),
               {Text(sessionId), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}, problem);
}

}  // namespace journal
