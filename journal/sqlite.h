// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Opening the journal's SQLite files for writing: the pupil's local journal,
// the runs kept beside it, the sender's connection to it.  The readers'
// openers, the waits for another writer and the causes of a failure are in
// reading.h.

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>

#include "journal/reading.h"

namespace journal {

// The journal's own files, `path` and its log files (-wal, -shm, -journal):
// the first of them that is a symbolic link, or empty when none is.  The
// journal opens no link.
QString SymbolicLinkAmong(const QString& path);

// Opens the SQLite file `path` (QSQLITE) as connection `name`: write-ahead
// log, synchronous=FULL, foreign keys on; a write waits up to `busyMs` for
// another writer.  A missing file is created readable by its owner only
// (0600), its folder too (0700); a journal or log file that is a symbolic
// link is refused.  Creates no tables.  On failure `problem` names the cause
// in one Russian line, SQLite's or the system's words in brackets, and `error`, when given, receives the failed statement's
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

// The objects of an SQLite journal that the program did not create, in the
// words a person reads ("триггер x"): every entry of its sqlite_schema
// whose SQL, normalised, is not that of an object the journal's own
// statements make, now or in an older version (schema.h): a table redefined
// ("таблица runs не такая, как её создаёт программа": another column, key,
// check, link, a generated column), an index, trigger, view or table more,
// statistics (sqlite_stat1).  A missing object is none.  False with `error`
// when the schema cannot be read.
bool ForeignObjects(QSqlDatabase db, QStringList* found, QSqlError* error);

}  // namespace journal
