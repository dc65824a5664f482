// SPDX-License-Identifier: GPL-3.0-or-later
#include "journal/connection.h"

#include <QSqlDatabase>

namespace journal {

void CloseDatabase(const QString& name) {
    {
        // False keeps the lookup from opening a closed connection; the block destroys this handle
        // before removeDatabase(), which warns while one is still in use.
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen()) db.close();
    }
    if (QSqlDatabase::contains(name)) QSqlDatabase::removeDatabase(name);
}

QString Cause(const QSqlError& error) {
    QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    // Differing texts "a" and "b" give "a: b"; equal ones are not doubled.
    if (!error.driverText().isEmpty() && !error.databaseText().isEmpty() && error.driverText() != error.databaseText())
        text = error.driverText() + QStringLiteral(": ") + error.databaseText();
    return text.simplified();
}

}  // namespace journal
