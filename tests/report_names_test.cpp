// SPDX-License-Identifier: GPL-3.0-or-later
// The class as the register names it and as its children typed it: a
// register's list in Windows-1251 with full names, runs typed «Маша»,
// «Дима», «Петя», with the first name left blank, with an everyday name
// two pupils share and with a Latin B that names two classes; the page
// read by headless Chromium, with the list and without it.

#include <gtest/gtest.h>

#include <QFile>
#include <QStringEncoder>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/report_test.h"
#include "tests/support/sample_journal.h"

namespace {

using reporttest::Attr;
using reporttest::ByClass;
using reporttest::Element;
using reporttest::Spaced;
using reporttest::Text;
using reporttest::Texts;
using reporttest::Workspace;
using sample::RunRow;

RunRow Typed(const QString& first, const QString& surname, const QString& className, int day) {
    return sample::RunWithMistakes(first, surname, className, QDateTime(QDate(2026, 10, day), QTime(9, 0), Qt::UTC),
                                   {1 + day % 19}, unsigned(day));
}

// What five children of 3Б typed, and a pupil of 3А of another teacher.
std::vector<RunRow> Runs() {
    return {
        Typed(u"Маша"_qs, u"Иванова"_qs, u"3Б"_qs, 1),     Typed(u"Маша"_qs, u"Иванова"_qs, u"3Б"_qs, 2),
        Typed(u"Иванова"_qs, u"Машенька"_qs, u"3б"_qs, 3), Typed(u"Мария"_qs, u"Иванова"_qs, u"3Б"_qs, 4),
        Typed(u"Дима"_qs, u"Кузнецов"_qs, u"3Б"_qs, 5),    Typed(u"Кузнецов"_qs, u"Дима"_qs, u"3Б"_qs, 6),
        Typed(u"Петя"_qs, u"Петров"_qs, u"3Б"_qs, 7),      Typed(u""_qs, u"Васильев"_qs, u"3Б"_qs, 8),
        Typed(u"Саша"_qs, u"Ким"_qs, u"3Б"_qs, 9),         Typed(u"Олег"_qs, u"Зуев"_qs, u"3B"_qs, 10),
        Typed(u"Дима"_qs, u"Смирнов"_qs, u"3А"_qs, 11),    Typed(u"Смирнов"_qs, u"Дима"_qs, u"3а"_qs, 12),
        Typed(u"Кузнецов"_qs, u""_qs, u"3Б"_qs, 13),
    };
}

// The school's register: its own columns, official names, 3Б and 3В.
const char16_t* const kRegister = u"№ п/п;Фамилия;Имя;Отчество;Пол;Дата рождения;Класс\r\n"
                                  u"1;Иванова;Мария;Сергеевна;Ж;12.03.2018;3Б\r\n"
                                  u"2;Кузнецов;Дмитрий;Ильич;М;01.02.2018;3Б\r\n"
                                  u"3;Петров;Пётр;Олегович;М;05.05.2018;3Б\r\n"
                                  u"4;Васильев;Николай;Петрович;М;06.06.2018;3Б\r\n"
                                  u"5;Ким;Александр;Ильич;М;01.02.2018;3Б\r\n"
                                  u"6;Ким;Александра;Ильинична;Ж;01.02.2018;3Б\r\n"
                                  u"7;Зуев;Олег;Иванович;М;07.07.2018;3Б\r\n"
                                  u"8;Зуев;Олег;Петрович;М;08.08.2018;3В\r\n";

class NamesPage : public testing::Test {
protected:
    void SetUp() override { journal = space.Journal(u"journal.sqlite"_qs, Runs()); }

    Element Page(const QStringList& more, const QString& name) {
        const QString page = space.Path(name);
        const reporttest::Result result = space.Report(QStringList{u"--journal"_qs, journal, u"-o"_qs, page} + more);
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        return reporttest::DumpDom(page);
    }
    QString List() {
        QFile file(space.Path(u"register.csv"_qs));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        QStringEncoder cp1251("windows-1251");
        file.write(cp1251.encode(QString::fromUtf16(kRegister)));
        return file.fileName();
    }

    Workspace space;
    QString journal;
};

Element Section(const Element& dom, const QString& className) {
    for (const Element& section : ByClass(dom, u"section"_qs, u"class"_qs))
        for (const Element& heading :
             reporttest::FindAll(section, [](const Element& e) { return e.value(u"tag"_qs) == u"h2"_qs; }))
            if (Spaced(Text(heading)) == u"Класс "_qs + className) return section;
    return {};
}

QStringList Headings(const Element& dom) {
    QStringList headings;
    for (const Element& section : ByClass(dom, u"section"_qs, u"class"_qs))
        for (const Element& heading :
             reporttest::FindAll(section, [](const Element& e) { return e.value(u"tag"_qs) == u"h2"_qs; }))
            headings << Spaced(Text(heading));
    return headings;
}

// The pupils' table: the name cell as read -> attempts (as std::string,
// which a failure prints as text).
using Rows = std::map<std::string, std::string>;
Rows PupilRows(const Element& section) {
    Rows rows;
    for (const Element& table : ByClass(section, u"table"_qs, u"pupils"_qs))
        for (const Element& row : reporttest::FindAll(table, [](const Element& e) { return e.value(u"tag"_qs) == u"tr"_qs; })) {
            const QStringList names = Texts(row, u"td"_qs, u"name"_qs);
            const QStringList runs = Texts(row, u"td"_qs, u"runs"_qs);
            if (names.size() == 1 && runs.size() == 1) rows[names[0].toStdString()] = runs[0].toStdString();
        }
    return rows;
}

// The runs shown apart: as typed -> whom they could be.
Rows Apart(const Element& section) {
    Rows apart;
    for (const Element& li : ByClass(section, u"li"_qs, u"unmatched-run"_qs))
        apart[Texts(li, u"span"_qs, u"typed"_qs).value(0).toStdString()] =
            Texts(li, u"span"_qs, u"likely"_qs).value(0).toStdString();
    return apart;
}

QString Took(const Element& section) {
    const auto took = ByClass(section, u"p"_qs, u"took"_qs);
    return took.size() == 1 ? Attr(took[0], "data-took") : QString();
}

TEST_F(NamesPage, WithTheRegistersListTheChildrenAreItsPupils) {
    const Element dom = Page({u"--roster"_qs, List()}, u"listed.html"_qs);
    // «3А» and «3а» are one class the list lacks, shown after the list's
    // classes; «3B» could be 3Б or 3В.
    EXPECT_EQ(Headings(dom), (QStringList{u"Класс 3Б"_qs, u"Класс 3В"_qs, u"Класс 3А"_qs, u"Класс 3B"_qs}));
    const Element klass = Section(dom, u"3Б"_qs);
    ASSERT_FALSE(klass.isEmpty());
    EXPECT_EQ(PupilRows(klass), (Rows{
                                    {"Иванова Мария", "4"},
                                    {"Кузнецов Дмитрий (имя не написано: «Кузнецов»)", "3"},
                                    {"Петров Пётр", "1"},
                                    {"Васильев Николай (имя не написано: «Васильев»)", "1"},
                                }));
    EXPECT_EQ(Took(klass), u"4"_qs);
    EXPECT_EQ(Texts(klass, u"li"_qs, u"listed-pupil"_qs),
              (QStringList{u"Зуев Олег"_qs, u"Ким Александр"_qs, u"Ким Александра"_qs}));
    // «Саша» is both Kims: neither is chosen for the teacher.
    EXPECT_EQ(Apart(klass), (Rows{{"«Ким Саша»", "это может быть Ким Александр или Ким Александра"}}));
    EXPECT_EQ(Apart(Section(dom, u"3B"_qs)), (Rows{{"«Зуев Олег»", "это может быть Зуев Олег из 3Б или Зуев Олег из 3В"}}));
    // The two spellings of one child of another class are one name.
    EXPECT_EQ(Apart(Section(dom, u"3А"_qs)).size(), 1u);
}

TEST_F(NamesPage, WithoutAListTheEverydayAndTheFullNameAreOnePupil) {
    const Element dom = Page({}, u"plain.html"_qs);
    const Element klass = Section(dom, u"3Б"_qs);
    ASSERT_FALSE(klass.isEmpty());
    // Маша, Машенька and Мария Иванова are one girl; Дима Кузнецов either
    // way round, and «Кузнецов» with no first name, one boy; «3B» is 3Б,
    // the journals having no 3В.
    EXPECT_EQ(PupilRows(klass), (Rows{
                                    {"Иванова Маша", "4"},
                                    {"Кузнецов Дима", "3"},
                                    {"Петров Петя", "1"},
                                    {"Васильев", "1"},
                                    {"Ким Саша", "1"},
                                    {"Зуев Олег", "1"},
                                }));
    EXPECT_EQ(Took(klass), u"6"_qs);
}

}  // namespace

namespace {

struct ChosenCase {
    friend void PrintTo(const ChosenCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    const char16_t* pupil;  // after --pupil
    bool withList;
    // «surname first name» of each run in the spreadsheet file, which names
    // a pupil's runs as the page merges them.
    std::multiset<std::string> runs;
};

class PupilChosen : public NamesPage, public testing::WithParamInterface<ChosenCase> {};

// --pupil chooses by the rules --forget and the page match by.
TEST_P(PupilChosen, ByTheRegistersNameOrTheSurnameAlone) {
    const ChosenCase& c = GetParam();
    QStringList arguments{u"--journal"_qs, journal,  u"--csv"_qs,   u"runs"_qs,
                          u"--class"_qs,   u"3Б"_qs, u"--pupil"_qs, QString::fromUtf16(c.pupil)};
    if (c.withList) arguments << u"--roster"_qs << List();
    const reporttest::Result result = space.Report(arguments);
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    const std::vector<QStringList> rows = reporttest::ReadCsv(result.out);
    ASSERT_FALSE(rows.empty());
    const qsizetype surname = rows[0].indexOf(u"Фамилия"_qs), first = rows[0].indexOf(u"Имя"_qs);
    ASSERT_GE(surname, 0);
    ASSERT_GE(first, 0);
    std::multiset<std::string> runs;
    for (std::size_t i = 1; i < rows.size(); ++i)
        runs.insert((rows[i].value(surname) + u' ' + rows[i].value(first)).trimmed().toStdString());
    EXPECT_EQ(runs, c.runs);
}

INSTANTIATE_TEST_SUITE_P(
    Names, PupilChosen,
    testing::Values(
        ChosenCase{"TheRegistersName", u"Мария Иванова", false, {"Иванова Маша", "Иванова Маша", "Иванова Маша", "Иванова Маша"}},
        ChosenCase{"TheRegistersNameWithTheList",
                   u"Иванова Мария",
                   true,
                   {"Иванова Мария", "Иванова Мария", "Иванова Мария", "Иванова Мария"}},
        ChosenCase{"TheSurnameAlone", u"Кузнецов", false, {"Кузнецов Дима", "Кузнецов Дима", "Кузнецов Дима"}},
        ChosenCase{"AnEverydayFormOfTheName", u"Дмитрий Кузнецов", false, {"Кузнецов Дима", "Кузнецов Дима"}},
        ChosenCase{"ANameOfNoOne", u"Даша Иванова", false, {}}));

}  // namespace

namespace {

// Without a list the journals' own classes decide what «3B» is.
TEST(NamesPageWithoutAList, ALatinBJoinsTheOneOf3BAnd3VTheJournalsHold) {
    struct Case {
        const char* label;
        std::vector<RunRow> others;
        QStringList headings;
        QString zuev;  // the class Зуев Олег's «3B» run is shown under
    };
    const std::vector<Case> cases = {
        {"3В only", {Typed(u"Оля"_qs, u"Петрова"_qs, u"3В"_qs, 2)}, {u"Класс 3В"_qs}, u"3В"_qs},
        {"3Б only", {Typed(u"Оля"_qs, u"Петрова"_qs, u"3Б"_qs, 2)}, {u"Класс 3Б"_qs}, u"3Б"_qs},
        {"both",
         {Typed(u"Оля"_qs, u"Петрова"_qs, u"3Б"_qs, 2), Typed(u"Аня"_qs, u"Ли"_qs, u"3В"_qs, 3)},
         {u"Класс 3Б"_qs, u"Класс 3В"_qs, u"Класс 3B"_qs},
         u"3B"_qs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Workspace space;
        std::vector<RunRow> runs = c.others;
        runs.push_back(Typed(u"Олег"_qs, u"Зуев"_qs, u"3B"_qs, 4));
        const QString journal = space.Journal(u"journal.sqlite"_qs, runs);
        const QString page = space.Path(u"page.html"_qs);
        const reporttest::Result result = space.Report({u"--journal"_qs, journal, u"-o"_qs, page});
        ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
        const Element dom = reporttest::DumpDom(page);
        EXPECT_EQ(Headings(dom), c.headings);
        EXPECT_EQ(PupilRows(Section(dom, c.zuev)).count("Зуев Олег"), 1u);
        EXPECT_EQ(Texts(Section(dom, c.zuev), u"p"_qs, u"could-be"_qs),
                  c.zuev == u"3B"_qs ? QStringList{u"Класс «3B» может быть 3Б или 3В: его попытки показаны отдельно."_qs}
                                     : QStringList{});
    }
}

}  // namespace
