#pragma once
// Opening the journal's databases through Qt SQL, and the tables of the
// journal (resources/sql/journal-schema.sql, compiled into the library: one
// copy of the schema for SQLite and PostgreSQL).
//
// A connection belongs to the thread that opened it; each opener gives it a
// name of its own and closes it with CloseDatabase().

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>

namespace journal {

class ServerWatch;

// The statements of the schema file, in order, comments removed.
QStringList SchemaStatements();

// The version of the local journal's tables, kept in PRAGMA user_version.
// A journal of a higher version was written by a newer program.
constexpr int kLocalSchemaVersion = 1;

// How long a write waits for another writer of the same SQLite file: on the
// user-interface thread, and on the journal's own threads.
constexpr int kInteractiveBusyMs = 250;
constexpr int kBackgroundBusyMs = 5000;

// Whether a failed statement found the SQLite file locked by another writer.
bool IsLocked(const QSqlError& error);

// Bounds of every server connection: connect_timeout (seconds) unless the
// connection string sets its own, and the pupils' program's statement_timeout
// (milliseconds): a run is small, and a slow server must not hold it long.
// The client waits kClientMarginMs longer (postgres.h) before it gives a
// stalled server up.
constexpr int kConnectTimeoutSeconds = 5;
constexpr int kStatementTimeoutMs = 5000;

// Opens the SQLite file `path` (QSQLITE) as connection `name`: write-ahead
// log, synchronous=FULL, foreign keys on; a write waits up to `busyMs` for
// another writer (short on the user-interface thread).  A missing
// file is created readable by its owner only (0600), its folder too (0700).
// Creates no tables.  On failure `problem` names the cause in one line, and
// `error`, when given, receives the failed statement's error (see
// IsCorruption and IsLocked).
bool OpenSqlite(const QString& name, const QString& path, QString* problem, QSqlError* error = nullptr,
                int busyMs = kInteractiveBusyMs);

// Whether an error says that the file is no SQLite database or a damaged one.
bool IsCorruption(const QSqlError& error);

// Why an existing SQLite journal could not be opened for reading.
struct ReadFailure {
    enum class Kind { Missing, NotAFile, Unreadable };
    Kind kind = Kind::Unreadable;
    QSqlError error;  // Unreadable: what SQLite said (see IsCorruption, IsLocked)
    QString problem;  // the cause in one line, naming the file
};

// Opens an existing SQLite journal for reading only (a report, a journal set
// aside): nothing is created or changed, a missing file is a failure, and
// the tables are read once so that a file that is no journal fails here.  A
// journal in a folder the reader may not write (a read-only stick, a
// colleague's folder), where the write-ahead log's shared-memory file cannot
// be made beside it, is read as it is: nobody can be writing to it there.
// A write of another program is waited for up to `busyMs`.
bool OpenSqliteForReading(const QString& name, const QString& path, ReadFailure* failure,
                          int busyMs = kBackgroundBusyMs);

// Opens a PostgreSQL connection (QPSQL) named by a libpq connection string,
// key=value or postgresql:// form: service, passfile, TLS and every other
// libpq keyword work as libpq documents them, ~/.pgpass included.  Gives a
// connect_timeout when the string has none (or none that bounds), and
// `statementTimeoutMs` as the statement_timeout and as the bound on data the
// server leaves unanswered (tcp_user_timeout, unless the string sets it): a
// reader of a whole journal over a slow network gives a larger one.  With
// `watch`, the connection's waits are watched from now on (see ServerWatch):
// the start-up and the driver's set-up get twice the connect timeout.  The
// problem names the server as NameServer() does and never holds the
// connection string, a password or a piece of one.
bool OpenPostgres(const QString& name, const QString& connection, QString* problem,
                  int statementTimeoutMs = kStatementTimeoutMs, ServerWatch* watch = nullptr);

// Closes and forgets connection `name` (nothing when there is none).
void CloseDatabase(const QString& name);

// Where a database serves: the pupil's local journal also records which
// runs have been delivered to the server.
enum class Place { Local, Server };

// Creates the tables that are missing.  On a server whose tables exist
// already nothing is created, so an account that may only insert works.
// A local journal gets its user_version.
// `error`, when given, receives the failed statement's error.
bool CreateTables(QSqlDatabase db, Place place, QString* problem, QSqlError* error = nullptr);

// The local journal's table of runs the server refused (created when it is
// missing).
bool CreateRefusalMarks(QSqlDatabase db, QString* problem);

// One line naming a failed statement's cause, newlines folded.
QString Cause(const QSqlError& error);

}  // namespace journal
