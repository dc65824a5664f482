// SPDX-License-Identifier: GPL-3.0-or-later
// The page as a teacher opens it, on eighteen runs typed by pupils through
// the real windows (another program, one run each): who needs help and
// why, the classes in the order a school uses with the runs of no class
// last, a class the list does not cover, what each pupil typed in his
// latest attempt, the last two weeks in a sentence; read by headless
// Chromium and printed.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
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

// One run as the pupil typed it, on its day of September 2026 at 10:00
// (UTC+03:00).
struct Typed {
    const char* firstName;
    const char* surname;
    const char* className;
    int wrong;  // answers wrong, from the first: 0 gives 5, 1 gives 4, 2 gives 3, 3 or more 2
    int day;
    const char* typed;  // what is typed for them (journal_driver): null, the product plus one
};

const Typed kRuns[] = {
    // Петя: 5, 4, 3, 2, 3 — his latest is two below his best.
    {"Петя", "Сидоров", "3Б", 0, 1, nullptr},
    {"Петя", "Сидоров", "3б", 1, 3, nullptr},
    {"Петя", "Сидоров", "3Б", 2, 8, nullptr},
    {"Петя", "Сидоров", "3 Б", 3, 10, nullptr},
    {"Петя", "Сидоров", "3Б", 2, 15, nullptr},
    // Дима: 2, 2, 2, 4 — three of four are 2.
    {"Дима", "Козлов", "3Б", 3, 2, nullptr},
    {"Дима", "Козлов", "3Б", 4, 4, nullptr},
    {"Дима", "Козлов", "3Б", 3, 9, nullptr},
    {"Дима", "Козлов", "3Б", 1, 16, ""},  // a blank
    // Оля: 5, 5, 4 — one step down from her best is no reason.
    {"Оля", "Ким", "3Б", 0, 2, nullptr},
    {"Оля", "Ким", "3Б", 0, 9, nullptr},
    {"Оля", "Ким", "3Б", 1, 14, nullptr},
    // Маша: 4, then 2: a number, letters, a blank and the product plus one.
    {"Маша", "Иванова", "3Б", 1, 7, nullptr},
    {"Маша", "Иванова", "3Б", 4, 15, "1000,abc,,+1"},
    // Леша of 1А; Аня of 11В, a class the list lacks; Вова typed no class
    // and then «0».
    {"Лёша", "Попов", "1А", 0, 14, nullptr},
    {"Аня", "Орлова", "11В", 2, 15, nullptr},
    {"Вова", "Белов", "", 1, 8, nullptr},
    {"Вова", "Белов", "0", 2, 15, nullptr},
};

const char kList[] = "Класс;Фамилия;Имя\r\n"
                     "3Б;Иванова;Маша\r\n"
                     "3Б;Сидоров;Петя\r\n"
                     "3Б;Козлов;Дима\r\n"
                     "3Б;Ким;Оля\r\n"
                     "3Б;Петрова;Алёна\r\n"
                     "1А;Попов;Лёша\r\n"
                     "1А;Лебедев;Костя\r\n";

QStringList Headings(const Element& dom) {
    QStringList headings;
    for (const Element& section : ByClass(dom, u"section"_qs, u"class"_qs))
        headings << Texts(section, u"h2"_qs, {}).value(0);
    return headings;
}

Element ClassSection(const Element& dom, const QString& heading) {
    for (const Element& section : ByClass(dom, u"section"_qs, u"class"_qs))
        if (Texts(section, u"h2"_qs, {}).value(0) == heading) return section;
    return {};
}

// Who needs help: name -> the reason in words, and the kind of it.
std::map<QString, std::pair<QString, QString>> NeedHelp(const Element& section) {
    std::map<QString, std::pair<QString, QString>> pupils;
    for (const Element& li : ByClass(section, u"li"_qs, u"needs-help"_qs))
        pupils[Texts(li, u"span"_qs, u"name"_qs).value(0)] = {Texts(li, u"span"_qs, u"reason"_qs).value(0),
                                                              Attr(li, "data-reason")};
    return pupils;
}

// A pupil's own section by the name it is headed with.
Element PupilSection(const Element& klass, const QString& name) {
    for (const Element& pupil : ByClass(klass, u"section"_qs, u"pupil"_qs))
        if (Texts(pupil, u"h3"_qs, {}).value(0) == name) return pupil;
    return {};
}

class TeacherPage : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        workspace = std::make_unique<reporttest::Workspace>();
        QProcessEnvironment environment = workspace->Environment();
        QDir().mkpath(workspace->Path(u"runtime"_qs));
        QFile::setPermissions(workspace->Path(u"runtime"_qs),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        environment.insert(u"XDG_RUNTIME_DIR"_qs, workspace->Path(u"runtime"_qs));
        environment.insert(u"XDG_DATA_HOME"_qs, workspace->Path(u"played"_qs));
        environment.insert(u"JOURNAL_SETTINGS"_qs, workspace->Path(u"none.conf"_qs));
        for (const Typed& run : kRuns) {
            QStringList arguments = {u"pupil"_qs, QString::fromUtf8(run.firstName), QString::fromUtf8(run.surname),
                                     QString::fromUtf8(run.className), QString::number(run.wrong)};
            if (run.typed) arguments << QString::fromUtf8(run.typed);
            const reporttest::Result played = reporttest::Run(QStringLiteral(JOURNAL_DRIVER), arguments, environment, {},
                                                              60000);
            ASSERT_NE(played.exitCode, -1) << played.err.toStdString();
        }
        journal = workspace->Path(u"played/school-quiz/journal.sqlite"_qs);
        ASSERT_TRUE(QFile::exists(journal));
        // Played one after another today: each is dated to its day of the
        // term, its order kept by the seconds.
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_qs, u"dating"_qs);
            db.setDatabaseName(journal);
            ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
            QSqlQuery ids(db);
            ASSERT_TRUE(ids.exec(u"SELECT run_id FROM runs ORDER BY finished_utc, rowid"_qs));
            std::vector<QString> order;
            while (ids.next()) order.push_back(ids.value(0).toString());
            ASSERT_EQ(order.size(), std::size(kRuns));
            for (std::size_t i = 0; i < order.size(); ++i) {
                const QDateTime local(QDate(2026, 9, kRuns[i].day), QTime(10, 0).addSecs(int(i)), Qt::OffsetFromUTC, 3 * 3600);
                QSqlQuery date(db);
                date.prepare(u"UPDATE runs SET finished_utc = ?, utc_offset_minutes = 180 WHERE run_id = ?"_qs);
                date.addBindValue(local.toUTC().toString(Qt::ISODateWithMs));
                date.addBindValue(order[i]);
                ASSERT_TRUE(date.exec()) << date.lastError().text().toStdString();
            }
            ids.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(u"dating"_qs);
        list = workspace->Path(u"list.csv"_qs);
        QFile file(list);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kList);
    }
    static void TearDownTestSuite() { workspace.reset(); }

    static QString Made(const QStringList& more, const QString& name) {
        const QString page = workspace->Path(name);
        const reporttest::Result made = workspace->Report(QStringList{u"--journal"_qs, journal, u"-o"_qs, page} + more);
        EXPECT_EQ(made.exitCode, 0) << made.err.toStdString();
        return page;
    }
    static Element Page(const QStringList& more, const QString& name) { return reporttest::DumpDom(Made(more, name)); }

    static std::unique_ptr<reporttest::Workspace> workspace;
    static QString journal;
    static QString list;
};

std::unique_ptr<reporttest::Workspace> TeacherPage::workspace;
QString TeacherPage::journal;
QString TeacherPage::list;

TEST_F(TeacherPage, SaysWhoNeedsHelpAndWhyAndHowMany) {
    const Element dom = Page({u"--roster"_qs, list}, u"help.html"_qs);
    const Element klass = ClassSection(dom, u"Класс 3Б"_qs);
    ASSERT_FALSE(klass.isEmpty());
    using Reason = std::pair<QString, QString>;
    EXPECT_EQ(NeedHelp(klass), (std::map<QString, Reason>{
                                   {u"Иванова Маша"_qs, {u"последняя оценка 2"_qs, u"latest-failed"_qs}},
                                   {u"Козлов Дима"_qs, {u"3 из 4 попыток — двойки, последняя — 4"_qs, u"many-failed"_qs}},
                                   {u"Сидоров Петя"_qs, {u"было 5, последняя 3"_qs, u"falling"_qs}},
                               }))
        << "Оля's 5, 5, 4 is one step down: no reason";
    const auto count = ByClass(klass, u"p"_qs, u"help-count"_qs);
    ASSERT_EQ(count.size(), 1u);
    EXPECT_EQ(Attr(count[0], "data-count"), u"3"_qs);
    EXPECT_EQ(Spaced(Text(count[0])), u"Нужна помощь: 3 ученикам"_qs);
    EXPECT_TRUE(Texts(klass, u"p"_qs, u"nobody"_qs).filter(u"Никому"_qs).isEmpty());
}

TEST_F(TeacherPage, OrdersTheClassesAsASchoolDoesWithNoClassLast) {
    // With the list, its classes first; without, by number then letter.
    EXPECT_EQ(Headings(Page({u"--roster"_qs, list}, u"listed.html"_qs)),
              (QStringList{u"Класс 1А"_qs, u"Класс 3Б"_qs, u"Класс 11В"_qs, u"Без класса"_qs}));
    const Element dom = Page({}, u"unlisted.html"_qs);
    EXPECT_EQ(Headings(dom), (QStringList{u"Класс 1А"_qs, u"Класс 3Б"_qs, u"Класс 11В"_qs, u"Без класса"_qs}));
    // The blank and «0» are one: Вова's two attempts.
    const Element none = ClassSection(dom, u"Без класса"_qs);
    EXPECT_EQ(Texts(none, u"td"_qs, u"name"_qs), QStringList{u"Белов Вова"_qs});
    EXPECT_EQ(Texts(none, u"td"_qs, u"runs"_qs), QStringList{u"2"_qs});
}

TEST_F(TeacherPage, AClassTheListLacksSaysSoWithoutCountingTheList) {
    const Element dom = Page({u"--roster"_qs, list}, u"lacking.html"_qs);
    const Element klass = ClassSection(dom, u"Класс 11В"_qs);
    ASSERT_FALSE(klass.isEmpty());
    const QString text = Spaced(Text(klass));
    EXPECT_FALSE(text.contains(u"0 из 0"_qs)) << text.toStdString();
    EXPECT_FALSE(text.contains(u"Тест прошли все ученики списка"_qs));
    EXPECT_TRUE(text.contains(u"Прошли тест: 1 ученик"_qs)) << text.toStdString();
    EXPECT_EQ(ByClass(klass, u"p"_qs, u"not-listed"_qs).size(), 2u);
    // The runs of no class miss nobody of the list.
    EXPECT_TRUE(ByClass(ClassSection(dom, u"Без класса"_qs), u"div"_qs, u"without-runs"_qs).empty());
    // The list's own class still counts its pupils.
    EXPECT_TRUE(Spaced(Text(ClassSection(dom, u"Класс 1А"_qs))).contains(u"Прошли тест: 1 из 2 учеников по списку"_qs));
}

TEST_F(TeacherPage, ShowsWhatEachPupilTypedInHisLatestAttempt) {
    const Element klass = ClassSection(Page({u"--roster"_qs, list}, u"typed.html"_qs), u"Класс 3Б"_qs);
    const QStringList masha = Texts(PupilSection(klass, u"Иванова Маша"_qs), u"span"_qs, u"typed-answer"_qs);
    ASSERT_EQ(masha.size(), 4) << masha.join(u" | "_qs).toStdString();
    const QRegularExpression fact(u"^(\\d) × (\\d): ответ (.*)$"_qs);
    QStringList typed;
    for (const QString& mistake : masha) {
        const auto match = fact.match(mistake);
        ASSERT_TRUE(match.hasMatch()) << mistake.toStdString();
        typed << match.captured(3);
        if (typed.size() == 4) {
            EXPECT_EQ(match.captured(3).toInt(), match.captured(1).toInt() * match.captured(2).toInt() + 1);
        }
    }
    EXPECT_EQ(typed.mid(0, 3), (QStringList{u"1000"_qs, u"abc"_qs, u"—"_qs}));
    // Дима's latest: one blank; Петя's: the product plus one, twice.
    const QStringList dima = Texts(PupilSection(klass, u"Козлов Дима"_qs), u"span"_qs, u"typed-answer"_qs);
    ASSERT_EQ(dima.size(), 1);
    EXPECT_TRUE(dima[0].endsWith(u": ответ —"_qs)) << dima[0].toStdString();
    EXPECT_EQ(Texts(PupilSection(klass, u"Сидоров Петя"_qs), u"span"_qs, u"typed-answer"_qs).size(), 2);
    EXPECT_TRUE(Spaced(Text(PupilSection(klass, u"Иванова Маша"_qs))).contains(u"Ошибки последней попытки (15.09.2026)"_qs));
}

TEST_F(TeacherPage, TellsTheLastTwoWeeksAndWritesDatesInFull) {
    const Element klass = ClassSection(Page({u"--roster"_qs, list}, u"weeks.html"_qs), u"Класс 3Б"_qs);
    // The week of 14.09 against that of 07.09: 3Б's runs of each, right
    // answers of twenty.
    int right[2] = {}, runs[2] = {};
    for (const Typed& run : kRuns) {
        if (QString::fromUtf8(run.surname) == u"Попов"_qs || QString::fromUtf8(run.surname) == u"Орлова"_qs ||
            QString::fromUtf8(run.surname) == u"Белов"_qs || run.day < 7)
            continue;
        const int week = run.day >= 14 ? 0 : 1;
        ++runs[week];
        right[week] += 20 - run.wrong;
    }
    const int now = qRound(100.0 * right[0] / (20.0 * runs[0])), before = qRound(100.0 * right[1] / (20.0 * runs[1]));
    ASSERT_NE(now, before);
    EXPECT_EQ(Texts(klass, u"p"_qs, u"weeks"_qs),
              QStringList{QStringLiteral("Неделя с 14.09.2026: на этой неделе верных ответов %1 %, на прошлой %2 %: %3.")
                              .arg(now)
                              .arg(before)
                              .arg(now > before ? u"лучше"_qs : u"хуже"_qs)});
    // The trend's axis spans what it shows, and says so.
    const auto chart = ByClass(klass, u"svg"_qs, u"trend-chart"_qs);
    ASSERT_EQ(chart.size(), 1u);
    const QStringList axis = Texts(chart[0], u"text"_qs, u"axis-name"_qs);
    ASSERT_EQ(axis.size(), 1);
    EXPECT_TRUE(axis[0].startsWith(u"Верных ответов, %"_qs));
    int lowest = 100, highest = 0;
    for (const Element& point : ByClass(chart[0], u"g"_qs, u"trend-point"_qs)) {
        lowest = std::min(lowest, Attr(point, "data-percent").toInt());
        highest = std::max(highest, Attr(point, "data-percent").toInt());
    }
    EXPECT_LE(Attr(chart[0], "data-axis-from").toInt(), lowest);
    EXPECT_GE(Attr(chart[0], "data-axis-to").toInt(), highest);
    EXPECT_LT(Attr(chart[0], "data-axis-to").toInt() - Attr(chart[0], "data-axis-from").toInt(), 100);
    // Every date written is in full, and no two of a chart's level dates
    // are nearer than one takes (64 pixels at its size).
    const QRegularExpression full(u"^\\d\\d\\.\\d\\d\\.\\d{4}$"_qs);
    for (const auto* kind : {u"over-time", u"trend-chart"})
        for (const Element& svg : ByClass(klass, u"svg"_qs, QString::fromUtf16(kind))) {
            std::vector<double> xs;
            for (const Element& date : ByClass(svg, u"text"_qs, u"date"_qs)) {
                EXPECT_TRUE(full.match(Spaced(Text(date))).hasMatch()) << Spaced(Text(date)).toStdString();
                if (Attr(date, "transform").isEmpty()) xs.push_back(Attr(date, "x").toDouble());
            }
            std::sort(xs.begin(), xs.end());
            for (std::size_t i = 1; i < xs.size(); ++i) EXPECT_GE(xs[i] - xs[i - 1], 64.0 - 1e-6);
        }
}

TEST_F(TeacherPage, PrintedTheFirstSheetIsTheFirstClassAndTheSheetsAreFew) {
    const QString page = Made({u"--roster"_qs, list}, u"print.html"_qs), pdf = workspace->Path(u"print.pdf"_qs);
    ASSERT_TRUE(reporttest::PrintToPdf(page, pdf));
    const QStringList sheets = reporttest::PdfSheets(pdf);
    ASSERT_FALSE(sheets.isEmpty());
    // The class's summary, help, missing pupils and the 9 × 9 picture on
    // its first sheet.
    const QString first = Spaced(sheets[0]);
    for (const QString& part : {u"Класс 1А"_qs, u"Прошли тест"_qs, u"Кому нужна помощь"_qs, u"Ни одной попытки"_qs,
                                u"Доля неверных ответов по примерам"_qs, u"не задавался"_qs})
        EXPECT_TRUE(first.contains(part)) << part.toStdString() << "\n" << first.toStdString();
    int third = -1;
    for (qsizetype i = 0; i < sheets.size(); ++i) {
        const QString sheet = Spaced(sheets[i]);
        if (sheet.contains(u"Класс 3Б"_qs) && third < 0) third = int(i);
        const bool named = sheet.contains(u"Класс 1А"_qs) || sheet.contains(u"Класс 3Б"_qs) || sheet.contains(u"Класс 11В"_qs);
        EXPECT_TRUE(named) << "a sheet of only the runs of no class: " << sheet.left(300).toStdString();
    }
    ASSERT_GE(third, 0);
    const QString sheet = Spaced(sheets[third]);
    EXPECT_TRUE(sheet.contains(u"Кому нужна помощь"_qs) && sheet.contains(u"Доля неверных ответов по примерам"_qs))
        << sheet.toStdString();
    // 18 attempts of 7 pupils: each of the three classes on sheets of its
    // own, 3Б's four pupils on three at most, no class after 11В.
    EXPECT_LE(sheets.size(), 6) << sheets.size() << " sheets";
}

}  // namespace
