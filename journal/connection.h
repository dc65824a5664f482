// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What every connection of the journal shares, SQLite or PostgreSQL: a
// connection belongs to the thread that opened it; each opener gives it a
// name of its own and closes it with CloseDatabase().

#include <QSqlError>
#include <QString>

namespace journal {

// Closes and forgets connection `name` (nothing when there is none).
void CloseDatabase(const QString& name);

// One line naming a failed statement's cause, newlines folded.
QString Cause(const QSqlError& error);

}  // namespace journal
