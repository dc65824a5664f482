// SPDX-License-Identifier: GPL-3.0-or-later
// The journal's own SQLite connection runs nothing that a file brings with
// it: whoever may write a shared journal may add a view or a trigger at
// any moment, also between the program's checks of the file's objects, so
// the connection itself must neither read a view nor fire a trigger.

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include "journal/sqlite.h"

namespace {

// A file holding a table, a view of it and a trigger on it, made by a
// plain connection as anyone with the file could.
void Plant(const QString& path) {
    const QString name = QStringLiteral("planter");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        for (const char* sql :
             {"CREATE TABLE t (x INTEGER)", "CREATE TABLE fired (x INTEGER)", "CREATE VIEW v AS SELECT x FROM t",
              "CREATE TRIGGER planted AFTER INSERT ON t BEGIN INSERT INTO fired VALUES (NEW.x); END"})
            ASSERT_TRUE(query.exec(QString::fromLatin1(sql))) << sql;
    }
    QSqlDatabase::removeDatabase(name);
}

TEST(JournalConnection, ReadsNoViewAndFiresNoTriggerThatAFileBrings) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("journal.sqlite"));
    Plant(path);
    const QString name = QStringLiteral("journal-connection");
    {
        QString problem;
        ASSERT_TRUE(journal::OpenSqlite(name, path, &problem)) << problem.toStdString();
        QSqlDatabase db = QSqlDatabase::database(name);
        QSqlQuery query(db);
        EXPECT_FALSE(query.exec(QStringLiteral("SELECT x FROM v"))) << "a view was read";
        ASSERT_TRUE(query.exec(QStringLiteral("INSERT INTO t VALUES (7)")));
        ASSERT_TRUE(query.exec(QStringLiteral("SELECT count(*) FROM fired")) && query.next());
        EXPECT_EQ(query.value(0).toInt(), 0) << "a trigger fired";
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

}  // namespace
