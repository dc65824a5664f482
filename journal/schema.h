// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The tables of the journal (resources/sql/journal-schema.sql, compiled
// into the library: one copy of the schema for SQLite and PostgreSQL), and
// the local journal's own tables beside them.

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>

namespace journal {

// The statements of the schema file, in order, comments removed.
QStringList SchemaStatements();

// The tables as older programs created them, one list of statements per
// version: runs and answers before the texts' length checks, the same given
// the answers' times as an older local journal is when opened, and answers
// before the times.  With SchemaStatements and the local tables, every
// object a journal of this program or of an older one may hold.
QList<QStringList> OlderSchemas();

// `sql` as a list of its words, one blank between them: comments and
// layout dropped, unquoted words in lower case, quoted ones as written.
// Two statements that differ only in those compare equal.
QString NormalisedSql(const QString& sql);

// The version of the local journal's tables, kept in PRAGMA user_version.
// A journal of a higher version was written by a newer program.
// Version 2 added the answers' times; a journal of version 1 is given them
// when it is opened.
constexpr int kLocalSchemaVersion = 2;

// Where a database serves: the pupil's local journal also records which
// runs have been delivered to the server.
enum class Place { Local, Server };

// Creates the tables that are missing.  On a server whose tables exist
// already nothing is created, so an account that may only insert works.
// A local journal gets its user_version, and the answers' times when it
// was made without them.
// `error`, when given, receives the failed statement's error.
bool CreateTables(QSqlDatabase db, Place place, QString* problem, QSqlError* error = nullptr);

// What a server's tables hold of what later programs keep: a server made
// from an older schema file lacks it until its owner runs this version's
// files (the runs still go, without it).
struct ServerTables {
    bool answerTimes = false;  // answers.answer_ms
    bool practice = false;     // practice_sessions and practice_answers
};

// Reads the above from a server whose runs and answers are there.
bool ReadServerTables(QSqlDatabase db, ServerTables* tables, QString* problem, QSqlError* error = nullptr);

// The local journal's table of runs the server refused (created when it is
// missing).
bool CreateRefusalMarks(QSqlDatabase db, QString* problem);

}  // namespace journal
