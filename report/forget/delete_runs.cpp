// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/forget/delete_runs.h"

#include "report/engines/engine.h"
#include "report/sources/connection.h"

#include <QJsonArray>
#include <QJsonDocument>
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

}  // namespace

std::optional<SourceError> DeleteRuns(const std::vector<Source>& sources, const std::vector<QString>& runIds,
                                      std::vector<qint64>* deleted) {
    deleted->clear();
    // The identifiers go as one value, a JSON array, so that one statement
    // per table erases them all.
    QJsonArray array;
    for (const QString& id : runIds) array.append(id);
    const QString ids = QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
    std::optional<SourceError> held;
    for (const Source& source : sources) {
        qint64 erased = 0;
        Connection connection(source, true);
        if (auto failed = connection.Open()) return failed;
        QSqlDatabase db = connection.Database();
        const Engine& engine = EngineOf(source);
        QSqlQuery query(db);
        for (const QString& setting : engine.erasingSettings)
            if (auto failed = connection.Exec(query, setting)) return failed;
        const QString& listed = engine.listedRunIds;
        if (!db.transaction()) return Failure(source, db.lastError());
        for (const char* table : {"answers", "runs"}) {
            QSqlQuery erase(db);
            if (!erase.prepare(u"DELETE FROM "_s + QString::fromLatin1(table) + u" WHERE "_s + listed)) {
                const SourceError failed = Failure(source, erase.lastError());
                db.rollback();
                return failed;
            }
            erase.bindValue(0, ids);
            if (auto failed = connection.Exec(erase)) return db.rollback(), failed;
            if (!qstrcmp(table, "runs")) erased = erase.numRowsAffected();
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
            if (auto kept = EmptyTheLog(source, db, engine.emptyLog)) held = kept;
    }
    return held;
}

}  // namespace report
