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

// Every SQLite connection of the journal and of the report runs no trigger,
// reads no view and trusts no function named in a file's schema, and writes
// no schema by hand: a journal file that anyone who may write it has given
// triggers or views cannot make a connection do what they say.
// (sqlite3_db_config on the connection's handle.)

// The journal's own files, `path` and its log files (-wal, -shm, -journal):
// the first of them that is a symbolic link, or empty when none is.  The
// journal opens no link.
QString SymbolicLinkAmong(const QString& path);

// Opens the SQLite file `path` (QSQLITE) as connection `name`: write-ahead
// log, synchronous=FULL, foreign keys on; a write waits up to `busyMs` for
// another writer.  A missing file is created readable by its owner only
// (0600), its folder too (0700); a journal or log file that is a symbolic
// link is refused.  Creates no tables.  On failure `problem` names the cause
// in one line, and `error`, when given, receives the failed statement's
// error (see IsCorruption and IsLocked).
bool OpenSqlite(const QString& name, const QString& path, QString* problem, QSqlError* error = nullptr,
                int busyMs = kInteractiveBusyMs);

// Opens the existing file `path` for a scratch database written at once and
// synced by its writer (a run kept beside a locked journal): no log file,
// no sync of SQLite's own, no trigger run.
bool OpenSqliteScratch(const QString& name, const QString& path, QString* problem);

// Creates the missing journal file `path` with this mode and group (a
// journal that replaces one set aside keeps the old one's); false with
// `problem` when it cannot be created.  An existing file is left alone.
bool CreateJournalFile(const QString& path, unsigned mode, long group, QString* problem);

// The objects of an SQLite journal that the program did not create: tables,
// indexes, triggers or views beyond those of the journal's schema, or of
// another kind (a view called runs), as "trigger x" words.  False with
// `error` when the schema cannot be read.
bool ForeignObjects(QSqlDatabase db, QStringList* found, QSqlError* error);

// Whether an error says that the file is no SQLite database or a damaged one.
bool IsCorruption(const QSqlError& error);

// Why an existing SQLite journal could not be opened for reading.
struct ReadFailure {
    // NotAJournal: runs or answers is not a plain table of the file (a view,
    // a virtual table); `problem` says which.
    enum class Kind { Missing, NotAFile, Unreadable, NotAJournal };
    Kind kind = Kind::Unreadable;
    QSqlError error;  // Unreadable: what SQLite said (see IsCorruption, IsLocked)
    QString problem;  // the cause in one line, naming the file
    QString detail;   // NotAJournal: the tables at fault ("runs: view")
};

// Opens an existing SQLite journal for reading only (a report, a journal set
// aside): nothing is created or changed, a missing file is a failure, and
// the tables are read once so that a file that is no journal fails here;
// runs and answers must be plain tables.  A journal in a folder the reader
// may not write (a read-only stick, a colleague's folder), where the
// write-ahead log's shared-memory file cannot be made beside it, is read as
// it is: nobody can be writing to it there.  A write of another program is
// waited for up to `busyMs`.
bool OpenSqliteForReading(const QString& name, const QString& path, ReadFailure* failure,
                          int busyMs = kBackgroundBusyMs);

// Opens an existing SQLite journal for erasing runs in it (the teacher's
// report): as OpenSqliteForReading, then writable, with no trigger run.
bool OpenSqliteForErasing(const QString& name, const QString& path, ReadFailure* failure,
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

// The keywords of a libpq connection string that say which server, database
// and account it names (service, host, hostaddr, port, dbname, user,
// sslmode), never a password; "password=(не показан)" when it holds one.
// False when the string is no valid libpq connection string.
bool DescribeConnection(const QString& connection, QString* description);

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
