// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pupil's local journal: opened, checked and brought to the current
// tables.  A journal that is corrupt or was written by a newer program is
// never deleted or overwritten: it is renamed aside, with the time in its
// name and its log files beside it, and a new one is started.

#include <QSqlError>
#include <QString>

namespace journal {

// Opens the local journal `path` as connection `name`, ready for runs (see
// OpenSqlite for `busyMs`).  `report` receives a line for each journal set
// aside; `locked` says whether another writer held the file.
bool OpenLocalJournal(const QString& name, const QString& path, int busyMs, QString* problem, QString* report,
                      bool* locked = nullptr);

// Renames `path` (and its -wal and -shm files) to
// <name>-aside-<UTC time>.<suffix> beside it; the new name, or empty when
// it could not be renamed.
QString SetAside(const QString& path);

// Sets the journal `path` aside (SetAside) and creates the empty file of
// the new one with the old one's mode and group; the new name of the old
// one, or empty.  A failure to create the new file is added to `problem`.
QString ReplaceJournal(const QString& path, QString* problem);

}  // namespace journal
