// SPDX-License-Identifier: GPL-3.0-or-later
#include "journal/schema.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QVariant>

#include "journal/connection.h"

namespace journal {

namespace {

// The local table of delivered runs: the mark that a run has reached the
// server.  A run without a mark is sent again (the server keeps it once).
const char* const kDeliveredTable =
    "CREATE TABLE IF NOT EXISTS delivered ("
    " run_id TEXT PRIMARY KEY REFERENCES runs (run_id) ON DELETE CASCADE,"
    " delivered_utc TEXT NOT NULL)";

// The local table of runs the server refused for what they hold, with the
// server's cause: the sender passes over them until the next start.  (A
// journal of an older program gets it from the sender.)
const char* const kRefusedTable =
    "CREATE TABLE IF NOT EXISTS refused ("
    " run_id TEXT PRIMARY KEY REFERENCES runs (run_id) ON DELETE CASCADE,"
    " refused_utc TEXT NOT NULL,"
    " cause TEXT NOT NULL)";

bool Exec(QSqlDatabase& db, const QString& statement, QString* problem, QSqlError* error) {
    QSqlQuery query(db);
    if (query.exec(statement)) return true;
    *problem = Cause(query.lastError());
    if (error) *error = query.lastError();
    return false;
}

}  // namespace

QStringList SchemaStatements() {
    QFile file(QStringLiteral(":/sql/journal-schema.sql"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QString text = QString::fromUtf8(file.readAll());
    // The file holds no quoted "--": a comment runs to the end of its line.
    text.remove(QRegularExpression(QStringLiteral("--[^\n]*")));
    QStringList statements;
    for (const QString& part : text.split(QLatin1Char(';'))) {
        const QString statement = part.simplified();
        if (!statement.isEmpty()) statements << statement;
    }
    return statements;
}

bool CreateRefusalMarks(QSqlDatabase db, QString* problem) {
    QSqlError error;
    return Exec(db, QString::fromLatin1(kRefusedTable), problem, &error);
}

bool CreateTables(QSqlDatabase db, Place place, QString* problem, QSqlError* error) {
    const QStringList statements = SchemaStatements();
    if (statements.isEmpty()) {
        *problem = QStringLiteral("the journal's schema is missing from the program");
        return false;
    }
    if (place == Place::Server) {
        // CREATE ... IF NOT EXISTS still asks for the right to create; an
        // account that may only insert finds the tables made by the owner.
        QSqlQuery exists(db);
        if (exists.exec(QStringLiteral("SELECT to_regclass('runs') IS NOT NULL AND to_regclass('answers') IS NOT NULL")) &&
            exists.next() && exists.value(0).toBool())
            return true;
    }
    if (!db.transaction()) {
        *problem = Cause(db.lastError());
        if (error) *error = db.lastError();
        return false;
    }
    QStringList all = statements;
    if (place == Place::Local) {
        all << QString::fromLatin1(kDeliveredTable);
        all << QString::fromLatin1(kRefusedTable);
        all << QStringLiteral("PRAGMA user_version = %1").arg(kLocalSchemaVersion);
    }
    for (const QString& statement : all) {
        if (!Exec(db, statement, problem, error)) {
            db.rollback();
            return false;
        }
    }
    if (!db.commit()) {
        *problem = Cause(db.lastError());
        if (error) *error = db.lastError();
        db.rollback();
        return false;
    }
    return true;
}

}  // namespace journal
