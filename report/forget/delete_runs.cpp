// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/forget/delete_runs.h"

#include "report/engines/engine.h"
#include "report/forget/forget_practice.h"
#include "report/sources/connection.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <chrono>

using namespace Qt::StringLiterals;

namespace report {

namespace {

// How long erasing waits, beyond each try's wait for the file, for another
// program to let go of the write-ahead log: a report that reads, the pupils'
// program keeping a run.
constexpr auto kLogHeldBound = std::chrono::seconds(6);

// The erased rows' pages, overwritten, are in the write-ahead log; the old
// ones, names and all, stay in the file until the log is copied back into it
// and emptied, which another connection reading the journal holds back.
// Tried again within kLogHeldBound; then the teacher is told.
std::optional<SourceError> EmptyTheLog(const Source& source, QSqlDatabase db, const QString& statement) {
    const auto until = std::chrono::steady_clock::now() + kLogHeldBound;
    for (;;) {
        QSqlQuery checkpoint(db);
        // (busy, frames in the log, frames copied back): 0, 0, 0 once the
        // log is copied back and empty.
        if (checkpoint.exec(statement) && checkpoint.next() && checkpoint.value(0).toInt() == 0 &&
            checkpoint.value(1).toInt() <= 0)
            return std::nullopt;
        if (std::chrono::steady_clock::now() >= until) break;
        QThread::msleep(100);
    }
    const QString why = QStringLiteral("журнал открыт другой программой");
    return SourceError{QStringLiteral("попытки удалены, но их прежние строки с именем ученика остаются в файле %1 и "
                                      "в его журнале предзаписи (%1-wal), пока другая программа держит журнал открытым; "
                                      "когда она закроется, они затрутся")
                           .arg(source.location),
                       source.kind, source.Name(), why, SourceError::Trouble::Busy};
}

// Deletes the rows of one table whose key is among those listed: the
// statement's one placeholder takes them as a JSON array.
std::optional<SourceError> EraseListed(const Connection& connection, const Source& source, const QString& statement,
                                       const QString& ids, qint64* erased) {
    QSqlQuery erase(connection.Database());
    if (!erase.prepare(statement)) return Failure(source, erase.lastError());
    erase.bindValue(0, ids);
    if (auto failed = connection.Exec(erase)) {
        // An account that may erase runs, not practice: said in so many
        // words, since the advice of the runs' rights would not fit.
        if (erase.lastError().nativeErrorCode() == u"42501"_s && statement.contains(u"practice_"_s))
            return Failure(source, QStringLiteral("этой учётной записи не дано право удалять занятия тренировки "
                                                  "(таблицы practice_sessions и practice_answers); удаляйте учеников "
                                                  "учётной записью владельца базы"));
        return failed;
    }
    *erased = erase.numRowsAffected();
    return std::nullopt;
}

// Within the journal's transaction: the runs, then the sessions
// (`sessions` empty: none to erase), each table's rows by one statement.
std::optional<SourceError> EraseAll(const Connection& connection, const Source& source, const QString& runs,
                                    const QString& sessions, Erased& erased) {
    const Engine& engine = EngineOf(source);
    qint64 rows = 0;
    for (const char* table : {"answers", "runs"}) {
        const QString statement = u"DELETE FROM "_s + QString::fromLatin1(table) + u" WHERE "_s + engine.listedRunIds;
        if (auto failed = EraseListed(connection, source, statement, runs, &rows)) return failed;
    }
    erased.runs = rows;
    if (sessions.isEmpty()) return std::nullopt;
    for (const char* table : {"practice_answers", "practice_sessions"}) {
        const QString statement = u"DELETE FROM "_s + QString::fromLatin1(table) + u" WHERE session_id"_s + engine.inListed;
        if (auto failed = EraseListed(connection, source, statement, sessions, &rows)) return failed;
    }
    erased.sessions = rows;
    return std::nullopt;
}

QString AsJsonArray(const std::vector<QString>& ids) {
    QJsonArray array;
    for (const QString& id : ids) array.append(id);
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

}  // namespace

std::optional<SourceError> DeleteRuns(const std::vector<Source>& sources, const std::vector<QString>& runIds,
                                      const std::vector<QString>& sessionIds, std::vector<Erased>* deleted) {
    deleted->clear();
    // The identifiers go as one value, a JSON array, so that one statement
    // per table erases them all.
    const QString runs = AsJsonArray(runIds);
    const QString sessions = AsJsonArray(sessionIds);
    std::optional<SourceError> held;
    for (const Source& source : sources) {
        Erased erased;
        Connection connection(source, true);
        if (auto failed = connection.Open()) return failed;
        QSqlDatabase db = connection.Database();
        const Engine& engine = EngineOf(source);
        QSqlQuery query(db);
        for (const QString& setting : engine.erasingSettings)
            if (auto failed = connection.Exec(query, setting)) return failed;
        // A journal kept before the practice has no sessions to erase; with
        // none of the pupil's, an account that may not erase them erases
        // the runs all the same.
        bool kept = false;
        if (!sessionIds.empty())
            if (auto failed = PracticeKept(connection, source, &kept)) return failed;
        if (!db.transaction()) return Failure(source, db.lastError());
        if (auto failed = EraseAll(connection, source, runs, kept ? sessions : QString(), erased)) {
            db.rollback();
            return failed;
        }
        if (!db.commit()) {
            const SourceError failed = Failure(source, db.lastError());
            db.rollback();
            return failed;
        }
        deleted->push_back(erased);
        // The other journals are erased all the same; the first that keeps
        // old rows in its log is named at the end.
        if (!engine.emptyLog.isEmpty() && !held)
            if (auto stays = EmptyTheLog(source, db, engine.emptyLog)) held = stays;
    }
    return held;
}

}  // namespace report
