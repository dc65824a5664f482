// SPDX-License-Identifier: GPL-3.0-or-later
// The class as its teacher knows it, on runs typed by pupils as pupils type:
// each run played through the real registration, question and results
// windows (another program, one run each), with the class and names
// misspelt in the ways pupils misspell them; then the report's page read by
// headless Chromium and printed, with the class list and without it.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <memory>
#include <vector>

#include "tests/support/report_test.h"

#ifndef JOURNAL_DRIVER
#error "JOURNAL_DRIVER must name the driver program"
#endif

namespace {

using reporttest::Element;
using reporttest::Text;

// One run as the pupil typed it, and the day it is dated (at 10:00 on the
// pupil's computer, UTC+03:00).
struct Typed {
    const char* firstName;
    const char* surname;
    const char* className;
    int wrong;  // answers wrong, from the first: 0 gives 5, 1 gives 4, 2 gives 3, 3 or more 2
    int day;    // of September 2026
};

// «3б», «3B» (Latin B), «3 Б», «3-Б» and «3Б» are one class; «Маша »,
// «Маша Иванова» typed surname first and «Мaша» (Latin a) one pupil;
// «Алёна» and «Алена» one pupil; «Машя» is one letter off Маша.
const Typed kRuns[] = {
    {"Маша ", "Иванова", "3б", 0, 1},          // 5
    {"Иванова", "Маша", "3B", 1, 8},           // 4
    {"Мaша", "Иванова", "3 Б", 4, 15},         // 2: her latest grade
    {"Петя", "Сидоров", "3-Б", 0, 1},          // 5
    {"Петя", "Сидоров", "3Б", 1, 8},           // 4
    {"петя", "сидоров", "3б", 2, 15},          // 3: falling
    {"Алёна", "Петрова", "3Б", 0, 8},          // 5
    {"Алена", "Петрова", "3Б", 1, 15},         // 4
    {"Машя", "Иванова", "3Б", 1, 15},          // 4: on no list
    {"Оля", "Ким", "2А", 0, 10},               // 5
};

const char kList[] =
    "Класс;Фамилия;Имя\r\n"
    "3Б;Иванова;Маша\r\n"
    "3Б;Сидоров;Петя\r\n"
    "3Б;Петрова;Алёна\r\n"
    "3Б;Козлов;Дима\r\n"
    "2А;Ким;Оля\r\n"
    "2А;Лебедев;Костя\r\n";

class ClassReport : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        workspace = std::make_unique<reporttest::Workspace>();
        QProcessEnvironment environment = workspace->Environment();
        QDir().mkpath(workspace->Path(QStringLiteral("runtime")));
        QFile::setPermissions(workspace->Path(QStringLiteral("runtime")), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                              QFileDevice::ExeOwner);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), workspace->Path(QStringLiteral("runtime")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), workspace->Path(QStringLiteral("played")));
        environment.insert(QStringLiteral("JOURNAL_SETTINGS"), workspace->Path(QStringLiteral("none.conf")));
        for (const Typed& run : kRuns) {
            const reporttest::Result played = reporttest::Run(
                QStringLiteral(JOURNAL_DRIVER),
                {QStringLiteral("pupil"), QString::fromUtf8(run.firstName), QString::fromUtf8(run.surname),
                 QString::fromUtf8(run.className), QString::number(run.wrong)},
                environment, {}, 60000);
            ASSERT_NE(played.exitCode, -1) << played.err.toStdString();
        }
        journal = workspace->Path(QStringLiteral("played/school-quiz/journal.sqlite"));
        ASSERT_TRUE(QFile::exists(journal));
        // The runs were played today, one after another: each is dated
        // here to its day of the term, its time of day kept apart.
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("dating"));
            db.setDatabaseName(journal);
            ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
            QSqlQuery ids(db);
            ASSERT_TRUE(ids.exec(QStringLiteral("SELECT run_id FROM runs ORDER BY finished_utc, rowid")));
            std::vector<QString> order;
            while (ids.next()) order.push_back(ids.value(0).toString());
            ASSERT_EQ(order.size(), std::size(kRuns));
            for (std::size_t i = 0; i < order.size(); ++i) {
                const QDateTime local(QDate(2026, 9, kRuns[i].day), QTime(10, 0).addSecs(int(i)), Qt::OffsetFromUTC, 3 * 3600);
                QSqlQuery date(db);
                date.prepare(QStringLiteral("UPDATE runs SET finished_utc = ?, utc_offset_minutes = 180 WHERE run_id = ?"));
                date.addBindValue(local.toUTC().toString(Qt::ISODateWithMs));
                date.addBindValue(order[i]);
                ASSERT_TRUE(date.exec()) << date.lastError().text().toStdString();
            }
            ids.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("dating"));
        list = workspace->Path(QStringLiteral("3b.csv"));
        QFile file(list);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kList);
    }
    static void TearDownTestSuite() { workspace.reset(); }

    // The page of the played journal, with these further arguments, as
    // Chromium builds it.
    static Element Page(const QStringList& more, const QString& name) {
        const QString page = workspace->Path(name);
        const reporttest::Result made =
            workspace->Report(QStringList{QStringLiteral("--journal"), journal, QStringLiteral("-o"), page} + more);
        EXPECT_EQ(made.exitCode, 0) << made.err.toStdString();
        return reporttest::DumpDom(page);
    }

    static std::unique_ptr<reporttest::Workspace> workspace;
    static QString journal;
    static QString list;
};

std::unique_ptr<reporttest::Workspace> ClassReport::workspace;
QString ClassReport::journal;
QString ClassReport::list;

TEST_F(ClassReport, TheRunsTypedThroughTheWindowsAreKeptAsTyped) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("typed"));
    {
        db.setDatabaseName(journal);
        ASSERT_TRUE(db.open());
        QSqlQuery classes(db);
        ASSERT_TRUE(classes.exec(QStringLiteral("SELECT DISTINCT class_name FROM runs ORDER BY class_name")));
        QStringList typed;
        while (classes.next()) typed << classes.value(0).toString();
        EXPECT_EQ(typed, (QStringList{QStringLiteral("2А"), QStringLiteral("3 Б"), QStringLiteral("3-Б"), QStringLiteral("3B"),
                                      QStringLiteral("3Б"), QStringLiteral("3б")}));
        QSqlQuery blank(db);
        ASSERT_TRUE(blank.exec(QStringLiteral("SELECT count(*) FROM runs WHERE first_name = 'Маша '")));
        ASSERT_TRUE(blank.next());
        EXPECT_EQ(blank.value(0).toInt(), 1) << "the blank typed after the name is kept";
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("typed"));
}

}  // namespace
