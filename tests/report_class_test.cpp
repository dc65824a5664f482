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

#include <map>
#include <memory>
#include <vector>

#include "tests/support/report_test.h"

#ifndef JOURNAL_DRIVER
#error "JOURNAL_DRIVER must name the driver program"
#endif

namespace {

using reporttest::Attr;
using reporttest::ByClass;
using reporttest::Element;
using reporttest::Spaced;
using reporttest::Text;
using reporttest::Texts;

// The class's section of the page, by its heading; an empty element when
// there is none.
Element ClassSection(const Element& dom, const QString& className) {
    for (const Element& section : ByClass(dom, QStringLiteral("section"), QStringLiteral("class")))
        for (const Element& heading :
             reporttest::FindAll(section, [](const Element& e) { return e.value(QStringLiteral("tag")).toString() == u"h2"; }))
            if (Spaced(Text(heading)) == u"Класс "_qs + className) return section;
    return {};
}

QStringList Headings(const Element& dom) {
    QStringList headings;
    for (const Element& section : ByClass(dom, QStringLiteral("section"), QStringLiteral("class")))
        for (const Element& heading :
             reporttest::FindAll(section, [](const Element& e) { return e.value(QStringLiteral("tag")).toString() == u"h2"; }))
            headings << Spaced(Text(heading));
    return headings;
}

// The pupils' table of a class: name -> attempts.
std::map<QString, QString> PupilRows(const Element& section) {
    std::map<QString, QString> rows;
    for (const Element& table : ByClass(section, QStringLiteral("table"), QStringLiteral("pupils")))
        for (const Element& row :
             reporttest::FindAll(table, [](const Element& e) { return e.value(QStringLiteral("tag")).toString() == u"tr"; })) {
            const QStringList names = Texts(row, QStringLiteral("td"), QStringLiteral("name"));
            const QStringList runs = Texts(row, QStringLiteral("td"), QStringLiteral("runs"));
            if (names.size() == 1 && runs.size() == 1) rows[names[0]] = runs[0];
        }
    return rows;
}

// Who needs help, each with the kind of reason.
std::map<QString, QString> NeedHelp(const Element& section) {
    std::map<QString, QString> pupils;
    for (const Element& li : ByClass(section, QStringLiteral("li"), QStringLiteral("needs-help")))
        pupils[Texts(li, QStringLiteral("span"), QStringLiteral("name")).value(0)] = Attr(li, "data-reason");
    return pupils;
}

// One run as the pupil typed it, and the day it is dated (at 10:00 on the
// pupil's computer, UTC+03:00).
struct Typed {
    const char* firstName;
    const char* surname;
    const char* className;
    int wrong;  // answers wrong, from the first: 0 gives 5, 1 gives 4, 2 gives 3, 3 or more 2
    int day;    // of September 2026
};

// «3б», «3B» (Latin B), «3 Б», «3-Б» and «3Б» are one class; «Маша», «Маша »,
// «Маша Иванова» typed surname first and «Мaша» (Latin a) one pupil;
// «Алёна» and «Алена» one pupil; «Машя» is one letter off Маша.
const Typed kRuns[] = {
    {"Маша ", "Иванова", "3б", 0, 1},   // 5
    {"Маша", "Иванова", "3Б", 0, 4},    // 5: her name as most often typed
    {"Иванова", "Маша", "3B", 1, 8},    // 4
    {"Мaша", "Иванова", "3 Б", 4, 15},  // 2: her latest grade
    {"Петя", "Сидоров", "3-Б", 0, 1},   // 5
    {"Петя", "Сидоров", "3Б", 1, 8},    // 4
    {"петя", "сидоров", "3б", 2, 15},   // 3: falling
    {"Алёна", "Петрова", "3Б", 0, 8},   // 5
    {"Алена", "Петрова", "3Б", 1, 15},  // 4
    {"Машя", "Иванова", "3Б", 1, 15},   // 4: on no list
    {"Оля", "Ким", "2А", 0, 10},        // 5
};

const char kList[] = "Класс;Фамилия;Имя\r\n"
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
        QFile::setPermissions(workspace->Path(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), workspace->Path(QStringLiteral("runtime")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), workspace->Path(QStringLiteral("played")));
        environment.insert(QStringLiteral("JOURNAL_SETTINGS"), workspace->Path(QStringLiteral("none.conf")));
        for (const Typed& run : kRuns) {
            const reporttest::Result played = reporttest::Run(QStringLiteral(JOURNAL_DRIVER),
                                                              {QStringLiteral("pupil"), QString::fromUtf8(run.firstName),
                                                               QString::fromUtf8(run.surname),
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
        EXPECT_EQ(typed, (QStringList{QStringLiteral("2А"), QStringLiteral("3 Б"), QStringLiteral("3-Б"),
                                      QStringLiteral("3B"), QStringLiteral("3Б"), QStringLiteral("3б")}));
        QSqlQuery blank(db);
        ASSERT_TRUE(blank.exec(QStringLiteral("SELECT count(*) FROM runs WHERE first_name = 'Маша '")));
        ASSERT_TRUE(blank.next());
        EXPECT_EQ(blank.value(0).toInt(), 1) << "the blank typed after the name is kept";
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("typed"));
}

TEST_F(ClassReport, WithTheClassListThePageShowsOneClass3BOfItsPupilsAndWhoIsMissing) {
    const Element dom = Page({QStringLiteral("--roster"), list}, QStringLiteral("listed.html"));
    EXPECT_EQ(Headings(dom), (QStringList{u"Класс 2А"_qs, u"Класс 3Б"_qs}));
    const Element klass = ClassSection(dom, u"3Б"_qs);
    ASSERT_FALSE(klass.isEmpty());
    // Every spelling of the class and of each name is the list's pupil.
    EXPECT_EQ(PupilRows(klass), (std::map<QString, QString>{{u"Иванова Маша"_qs, u"4"_qs},
                                                            {u"Петрова Алёна"_qs, u"2"_qs},
                                                            {u"Сидоров Петя"_qs, u"3"_qs}}));
    const auto took = ByClass(klass, u"p"_qs, u"took"_qs);
    ASSERT_EQ(took.size(), 1u);
    EXPECT_EQ(Attr(took[0], "data-took"), u"3"_qs);
    EXPECT_EQ(Attr(took[0], "data-listed"), u"4"_qs);
    EXPECT_EQ(Texts(klass, u"li"_qs, u"listed-pupil"_qs), QStringList{u"Козлов Дима"_qs});
    EXPECT_EQ(Texts(ClassSection(dom, u"2А"_qs), u"li"_qs, u"listed-pupil"_qs), QStringList{u"Лебедев Костя"_qs});
    // «Машя» is no pupil of the list: apart, as typed, with the pupil it most likely is.
    const auto apart = ByClass(klass, u"li"_qs, u"unmatched-run"_qs);
    ASSERT_EQ(apart.size(), 1u);
    EXPECT_EQ(Texts(apart[0], u"span"_qs, u"typed"_qs), QStringList{u"«Иванова Машя»"_qs});
    EXPECT_TRUE(Texts(apart[0], u"span"_qs, u"likely"_qs).value(0).contains(u"Иванова Маша"_qs));
    // Her latest grade is 2; his grades fell from 5 to 4 to 3.
    EXPECT_EQ(NeedHelp(klass),
              (std::map<QString, QString>{{u"Иванова Маша"_qs, u"latest-failed"_qs}, {u"Сидоров Петя"_qs, u"falling"_qs}}));
    // The class by day (the attempts span two weeks), at its days, spaced by date.
    const auto trend = ByClass(klass, u"div"_qs, u"trend"_qs);
    ASSERT_EQ(trend.size(), 1u);
    EXPECT_EQ(Attr(trend[0], "data-by"), u"day"_qs);
    QStringList days;
    std::vector<double> xs;
    for (const Element& point : ByClass(trend[0], u"g"_qs, u"trend-point"_qs)) {
        days << Attr(point, "data-date");
        xs.push_back(Attr(ByClass(point, u"circle"_qs, {}).at(0), "cx").toDouble());
    }
    EXPECT_EQ(days, (QStringList{u"2026-09-01"_qs, u"2026-09-04"_qs, u"2026-09-08"_qs, u"2026-09-15"_qs}));
    ASSERT_EQ(xs.size(), 4u);
    EXPECT_LT(xs[0], xs[1]);
    // Three days, four days, a week: as far apart as the days are.
    const double day = (xs[3] - xs[0]) / 14;
    EXPECT_NEAR(xs[1] - xs[0], 3 * day, 1.0);
    EXPECT_NEAR(xs[2] - xs[1], 4 * day, 1.0);
}

TEST_F(ClassReport, WithoutAListTheSpellingsOfOneClassAndOfOnePupilAreOneAndThePageSaysSo) {
    const Element dom = Page({}, QStringLiteral("unlisted.html"));
    EXPECT_EQ(Headings(dom), (QStringList{u"Класс 2А"_qs, u"Класс 3Б"_qs}));
    const Element klass = ClassSection(dom, u"3Б"_qs);
    ASSERT_FALSE(klass.isEmpty());
    const std::map<QString, QString> rows = PupilRows(klass);
    ASSERT_TRUE(rows.count(u"Иванова Маша"_qs)) << "shown as most often typed";
    EXPECT_EQ(rows.at(u"Иванова Маша"_qs), u"4"_qs) << "«Маша», «Маша », «Иванова Маша» swapped and «Мaша» are one";
    ASSERT_TRUE(rows.count(u"Иванова Машя"_qs));
    EXPECT_EQ(rows.at(u"Иванова Машя"_qs), u"1"_qs) << "without a list, a letter off is someone else";
    EXPECT_EQ(rows.count(u"Сидоров Петя"_qs) ? rows.at(u"Сидоров Петя"_qs) : QString(), u"3"_qs);
    EXPECT_EQ(rows.size(), 4u);
    EXPECT_TRUE(rows.count(u"Петрова Алёна"_qs) || rows.count(u"Петрова Алена"_qs));
    // The page names the class it made of five spellings.
    bool named = false;
    for (const Element& group : ByClass(dom, u"li"_qs, u"merged-group"_qs)) {
        if (Attr(group, "data-kind") != u"class") continue;
        const QString spellings = Texts(group, u"span"_qs, u"spellings"_qs).join(u' ');
        named = Texts(group, u"span"_qs, u"shown"_qs).join(u' ').contains(u"3Б"_qs) && spellings.contains(u"3б"_qs) &&
                spellings.contains(u"3B"_qs) && spellings.contains(u"3 Б"_qs) && spellings.contains(u"3-Б"_qs);
    }
    EXPECT_TRUE(named);
    EXPECT_EQ(NeedHelp(klass),
              (std::map<QString, QString>{{u"Иванова Маша"_qs, u"latest-failed"_qs}, {u"Сидоров Петя"_qs, u"falling"_qs}}));
}

TEST_F(ClassReport, PrintedEachSheetNamesItsClassAndItsNumber) {
    const QString page = workspace->Path(QStringLiteral("print.html")), pdf = workspace->Path(QStringLiteral("print.pdf"));
    const reporttest::Result made = workspace->Report({QStringLiteral("--journal"), journal, QStringLiteral("--roster"),
                                                       list, QStringLiteral("-o"), page});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    ASSERT_TRUE(reporttest::PrintToPdf(page, pdf));
    const QStringList sheets = reporttest::PdfSheets(pdf);
    ASSERT_GE(sheets.size(), 2);
    for (qsizetype i = 0; i < sheets.size(); ++i) {
        const QString sheet = Spaced(sheets[i]);
        SCOPED_TRACE(sheet.left(300).toStdString());
        EXPECT_TRUE(sheet.contains(QStringLiteral("стр. %1 из %2").arg(i + 1).arg(sheets.size())));
        EXPECT_NE(sheet.contains(u"Класс 2А"_qs), sheet.contains(u"Класс 3Б"_qs)) << "each class on sheets of its own";
        EXPECT_TRUE(sheet.contains(u"01.09.2026 – 15.09.2026"_qs)) << "the dates the page covers";
    }
}

}  // namespace
