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

}  // namespace journal
