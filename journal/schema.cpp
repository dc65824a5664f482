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
const char* const kDeliveredTable = "CREATE TABLE IF NOT EXISTS delivered ("
                                    " run_id TEXT PRIMARY KEY REFERENCES runs (run_id) ON DELETE CASCADE,"
                                    " delivered_utc TEXT NOT NULL)";

// The local table of delivered practice sessions, as that of the runs.
const char* const kPracticeDeliveredTable =
    "CREATE TABLE IF NOT EXISTS practice_delivered ("
    " session_id TEXT PRIMARY KEY REFERENCES practice_sessions (session_id) ON DELETE CASCADE,"
    " delivered_utc TEXT NOT NULL)";

// The local table of runs the server refused for what they hold, with the
// server's cause: the sender passes over them until the next start.  (A
// journal of an older program gets it from the sender.)
const char* const kRefusedTable = "CREATE TABLE IF NOT EXISTS refused ("
                                  " run_id TEXT PRIMARY KEY REFERENCES runs (run_id) ON DELETE CASCADE,"
                                  " refused_utc TEXT NOT NULL,"
                                  " cause TEXT NOT NULL)";

// runs and answers as the first programs created them, before their texts
// had length checks; nothing else of the schema has changed since but the
// indexes added later (a journal without them is still sound).
const char* const kFirstTables[] = {
    "CREATE TABLE IF NOT EXISTS runs ( run_id TEXT PRIMARY KEY, finished_utc TEXT NOT NULL,"
    " utc_offset_minutes INTEGER NOT NULL, first_name TEXT NOT NULL, surname TEXT NOT NULL,"
    " class_name TEXT NOT NULL, right_count INTEGER NOT NULL, grade INTEGER NOT NULL,"
    " program_version TEXT NOT NULL, host_name TEXT NOT NULL )",
    "CREATE TABLE IF NOT EXISTS answers ( run_id TEXT NOT NULL REFERENCES runs (run_id) ON DELETE CASCADE,"
    " question_no INTEGER NOT NULL, factor1 INTEGER NOT NULL, factor2 INTEGER NOT NULL,"
    " product INTEGER NOT NULL, typed_text TEXT NOT NULL, typed_value BIGINT NOT NULL,"
    " PRIMARY KEY (run_id, question_no) )",
};

// answers as the programs before the answers' times made it (runs is the
// same as today's).
const char* const kAnswersBeforeTimes =
    "CREATE TABLE IF NOT EXISTS answers ( run_id TEXT NOT NULL REFERENCES runs (run_id) ON DELETE CASCADE,"
    " question_no INTEGER NOT NULL, factor1 INTEGER NOT NULL, factor2 INTEGER NOT NULL,"
    " product INTEGER NOT NULL, typed_text TEXT NOT NULL CHECK (length(typed_text) <= 200),"
    " typed_value BIGINT NOT NULL, PRIMARY KEY (run_id, question_no) )";

// What a local journal of an older program is given when it is opened.
// SQLite writes the column into the table's stored statement after the
// last one, so that a journal made before the times reads, once given
// them, as one made with them.
const char* const kAddAnswerTimes = "ALTER TABLE answers ADD COLUMN answer_ms BIGINT";

bool IsWordCharacter(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$' || c.unicode() >= 0x80; }

// The end of the quoted word or string that starts at `from` (its closing
// mark doubled inside it), or the text's end.
qsizetype QuotedEnd(const QString& sql, qsizetype from) {
    const QChar open = sql[from];
    const QChar close = open == u'[' ? QChar(u']') : open;
    qsizetype i = from + 1;
    while (i < sql.size()) {
        if (sql[i] == close) {
            if (close != u']' && i + 1 < sql.size() && sql[i + 1] == close) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return sql.size();
}

// Whether the local journal's answers are there without their times (an
// older program's): false with `problem` empty when so, or with `problem`
// when the table cannot be read.  A journal without answers gets them with
// their times from the schema.
bool HasAnswerTimes(QSqlDatabase& db, QString* problem, QSqlError* error) {
    problem->clear();
    QSqlQuery columns(db);
    if (!columns.exec(QStringLiteral("SELECT name FROM pragma_table_info('answers')"))) {
        *problem = Cause(columns.lastError());
        if (error) *error = columns.lastError();
        return false;
    }
    bool any = false;
    while (columns.next()) {
        any = true;
        if (columns.value(0).toString() == QLatin1String("answer_ms")) return true;
    }
    return !any;
}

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

QList<QStringList> OlderSchemas() {
    QStringList first;
    for (const char* statement : kFirstTables) first << QString::fromLatin1(statement);
    const QString addTimes = QString::fromLatin1(kAddAnswerTimes);
    return {first, first + QStringList{addTimes}, {QString::fromLatin1(kAnswersBeforeTimes)}};
}

QString NormalisedSql(const QString& sql) {
    QStringList words;
    qsizetype i = 0;
    while (i < sql.size()) {
        const QChar c = sql[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == u'-' && i + 1 < sql.size() && sql[i + 1] == u'-') {
            while (i < sql.size() && sql[i] != u'\n') ++i;
        } else if (c == u'/' && i + 1 < sql.size() && sql[i + 1] == u'*') {
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? sql.size() : end + 2;
        } else if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
            const qsizetype end = QuotedEnd(sql, i);
            words << sql.mid(i, end - i);
            i = end;
        } else if (IsWordCharacter(c)) {
            const qsizetype from = i;
            while (i < sql.size() && IsWordCharacter(sql[i])) ++i;
            words << sql.mid(from, i - from).toLower();
        } else {
            words << QString(c);
            ++i;
        }
    }
    return words.join(QLatin1Char(' '));
}

bool ReadServerTables(QSqlDatabase db, ServerTables* tables, QString* problem, QSqlError* error) {
    // pg_attribute is readable by every account, also one that may only
    // insert.
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT EXISTS (SELECT 1 FROM pg_attribute WHERE attrelid = to_regclass('answers')"
                                   " AND attname = 'answer_ms' AND NOT attisdropped),"
                                   " to_regclass('practice_sessions') IS NOT NULL AND"
                                   " to_regclass('practice_answers') IS NOT NULL")) ||
        !query.next()) {
        *problem = Cause(query.lastError());
        if (error) *error = query.lastError();
        return false;
    }
    tables->answerTimes = query.value(0).toBool();
    tables->practice = query.value(1).toBool();
    return true;
}

bool CreateRefusalMarks(QSqlDatabase db, QString* problem) {
    QSqlError error;
    return Exec(db, QString::fromLatin1(kRefusedTable), problem, &error);
}

bool CreateTables(QSqlDatabase db, Place place, QString* problem, QSqlError* error) {
    const QStringList statements = SchemaStatements();
    if (statements.isEmpty()) {
        *problem = QStringLiteral("в программе нет файла таблиц журнала — переустановите пакет school-quiz");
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
        if (!HasAnswerTimes(db, problem, error)) {
            if (!problem->isEmpty()) {
                db.rollback();
                return false;
            }
            all << QString::fromLatin1(kAddAnswerTimes);
        }
        all << QString::fromLatin1(kDeliveredTable);
        all << QString::fromLatin1(kRefusedTable);
        all << QString::fromLatin1(kPracticeDeliveredTable);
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
