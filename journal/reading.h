// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a reader of finished runs needs from the journal (the teacher's
// report, the keeper folding in runs kept beside the journal): opening an
// existing SQLite journal to read or erase its runs, a server through
// postgres.h with its bounds and the names that keep its secrets out of a
// line, the settings that say where the journal is, and what a failure was.

#include <QSqlError>
#include <QString>

#include "journal/connection.h"
#include "journal/postgres.h"
#include "journal/settings.h"

namespace journal {

// How long a statement waits for another writer of the same SQLite file:
// on the user-interface thread, and on the journal's own threads and its
// readers.
constexpr int kInteractiveBusyMs = 250;
constexpr int kBackgroundBusyMs = 5000;

// The longest text or blob any SQLite connection of the journal or of the
// report reads (SQLITE_LIMIT_LENGTH): far above the schema's texts (200
// characters, 800 bytes) and the report's lists of pairs, far below what
// would exhaust memory when a file holds longer values.
constexpr int kLongestValueBytes = 64 * 1024;

// SQLite's primary result code of a failed statement (SQLITE_BUSY,
// SQLITE_CORRUPT, ...: the extended code's low byte), or -1 when the error
// carries none.  The one place that reads SQLite's codes.
int SqliteResultCode(const QSqlError& error);

// What SQLite's code of a failed statement means to the program's messages.
enum class SqliteFault { Other, Locked, NotADatabase, Corrupt, TooBig };
SqliteFault SqliteFaultOf(const QSqlError& error);

// Whether a failed statement found the SQLite file locked by another writer.
bool IsLocked(const QSqlError& error);

// Whether a failed write may pass later as it is: the file locked by
// another writer, the disk full or failing, memory short.
bool MayPassLater(const QSqlError& error);

// Whether an error says that the file is no SQLite database or a damaged one.
bool IsCorruption(const QSqlError& error);

// Why an existing SQLite journal could not be opened for reading.
struct ReadFailure {
    // NotAJournal: runs or answers is not a plain table of the file (a view,
    // a virtual table); `problem` says which.  Foreign: the file holds an
    // object the program does not make (a table, column, constraint, index,
    // trigger, view or planted statistics beyond those of the journal's
    // schema, now or in an older version); `detail` names them in Russian.
    enum class Kind { Missing, NotAFile, Unreadable, NotAJournal, Foreign };
    Kind kind = Kind::Unreadable;
    QSqlError error;  // Unreadable: what SQLite said (see IsCorruption, IsLocked)
    QString problem;  // the cause in one line, naming the file
    QString detail;   // NotAJournal: the tables at fault ("runs: view"); Foreign: what is foreign
};

// Every SQLite connection of the journal and of the report runs no trigger,
// reads no view and trusts no function named in a file's schema, and writes
// no schema by hand: a journal file that anyone who may write it has given
// triggers or views cannot make a connection do what they say.
// (sqlite3_db_config on the connection's handle.)

// Opens an existing SQLite journal for reading only (a report, a journal set
// aside): nothing is created or changed, a missing file is a failure, and
// the tables are read once so that a file that is no journal fails here;
// runs and answers must be plain tables, and nothing foreign may be there
// (Kind::Foreign).  A journal in a folder the reader may not write (a read-only stick, a colleague's folder), where the
// write-ahead log's shared-memory file cannot be made beside it, is read as
// it is: nobody can be writing to it there.  A write of another program is
// waited for up to `busyMs`.
bool OpenSqliteForReading(const QString& name, const QString& path, ReadFailure* failure, int busyMs = kBackgroundBusyMs);

// Opens an existing SQLite journal for erasing runs in it (the teacher's
// report): as OpenSqliteForReading, then writable, with no trigger run.
bool OpenSqliteForErasing(const QString& name, const QString& path, ReadFailure* failure, int busyMs = kBackgroundBusyMs);

}  // namespace journal
