// SPDX-License-Identifier: GPL-3.0-or-later
// The report's page as a teacher's browser shows it: headless Chromium reads
// it, and what its DOM holds is checked against the runs in the journal.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>

#include <map>
#include <set>

#include "report/page/page.h"
#include "tests/support/report_reference.h"
#include "tests/support/report_test.h"

namespace {

using reporttest::Attr;
using reporttest::Element;
using reporttest::Spaced;
using reporttest::Text;
using sample::RunRow;

// Times are shown in the offset stored with the run, not in the test machine's zone. The offset is
// in minutes and Qt takes seconds: 09:00 UTC with an offset of 180 becomes 12:00.
QString Local(const RunRow& run, const char* format) {
    return run.finishedUtc.toOffsetFromUtc(run.utcOffsetMinutes * 60).toString(QString::fromLatin1(format));
}

// What the page should say, counted here from the rows put in the journal.
struct Expected {
    // The latest run is kept as a pointer into the rows given to the constructor, so those rows
    // must outlive Expected and must not be moved or resized meanwhile. A temporary vector would
    // leave the pointer dangling.
    struct Pupil {
        int runs = 0;
        const RunRow* latest = nullptr;
        int best = 0;
    };
    struct Cell {
        int asked = 0;
        int wrong = 0;
    };
    struct Class {
        std::map<QString, Pupil> pupils;  // "surname first", as the page names a pupil
        Cell cells[9][9];
        int grades[4] = {};
        int runs = 0;
    };
    std::map<QString, Class> classes;

    // One pass over the rows fills everything; the map entries for a class and a pupil appear,
    // zeroed, on first use. The counting shares no code with the report's own summary, so an error
    // there cannot hide here.
    explicit Expected(const std::vector<RunRow>& rows) {
        for (const RunRow& run : rows) {
            Class& c = classes[run.className];
            ++c.runs;
            // Grades run from 2 to 5 and land in slots 0 to 3; a grade outside that range would
            // write outside the array.
            ++c.grades[run.grade - 2];
            Pupil& p = c.pupils[run.surname + u' ' + run.firstName];
            ++p.runs;
            // The comparison is strict, so of two runs finished at the same moment the one that
            // comes first in the rows stays the latest.
            if (!p.latest || run.finishedUtc > p.latest->finishedUtc) p.latest = &run;
            p.best = std::max(p.best, run.grade);
            for (const auto& a : run.answers) {
                // Factors 1 to 9 become indices 0 to 8, and the order of the factors is kept: 3 x
                // 4 and 4 x 3 are two cells.
                Cell& cell = c.cells[a.factor1 - 1][a.factor2 - 1];
                ++cell.asked;
                if (a.Wrong()) ++cell.wrong;
            }
        }
    }
};

// Whole percent, halves up, in integers.
QString Share(const Expected::Cell& cell) {
    // Doubling both sides adds the half without fractions: 1 wrong of 8 is 208 / 16 = 13, where
    // plain division would give 12. The cell must have been asked at least once, or this divides
    // by zero.
    return QString::number((200 * cell.wrong + cell.asked) / (2 * cell.asked)) + u" %"_qs;
}

// The runs are collected in a vector because a test needs the same rows twice: to write the
// journal and to count what the page should say.
std::vector<RunRow> Generated(int count, int classes, unsigned seed) {
    std::vector<RunRow> rows;
    sample::GenerateRuns(count, classes, seed, [&](const RunRow& run) { rows.push_back(run); });
    return rows;
}

// The page of these runs, written by the report into the workspace.
QString PageFile(const reporttest::Workspace& space, const std::vector<RunRow>& rows, const QStringList& more = {}) {
    const QString journal = space.Journal(QStringLiteral("journal.sqlite"), rows);
    const QString page = space.Path(QStringLiteral("page.html"));
    const auto result = space.Report(QStringList{QStringLiteral("--journal"), journal, QStringLiteral("-o"), page} + more);
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    return page;
}

// Sections are keyed by the class name alone, as Expected keys its classes, so the two can be
// looked up in each other. A later section with the same heading replaces the earlier one.
std::map<QString, Element> ClassSections(const Element& dom) {
    std::map<QString, Element> sections;
    for (const Element& section : reporttest::ByClass(dom, QStringLiteral("section"), QStringLiteral("class"))) {
        const auto h2 = reporttest::ByClass(section, QStringLiteral("h2"), {});
        EXPECT_EQ(h2.size(), 1u);
        // The expectation above does not stop the function, so a section without a heading has to
        // be skipped before its first heading is read.
        if (h2.empty()) continue;
        QString name = Text(h2[0]);
        EXPECT_TRUE(name.startsWith(u"Класс "_qs)) << name.toStdString();
        // Six characters are the word and its blank: «Класс 3А» leaves «3А».
        sections[name.mid(6)] = section;
    }
    return sections;
}

TEST(ReportPage, TheDomHoldsTheCountsAndSharesTheRunsGive) {
    reporttest::Workspace space;
    const std::vector<RunRow> rows = Generated(600, 4, 11);
    const Expected expected(rows);
    const Element dom = reporttest::DumpDom(PageFile(space, rows));
    const auto sections = ClassSections(dom);
    // Equal sizes here, together with the lookup of each expected class below, mean that the page
    // has no class of its own invention.
    ASSERT_EQ(sections.size(), expected.classes.size());

    for (const auto& [className, klass] : expected.classes) {
        SCOPED_TRACE(className.toStdString());
        ASSERT_TRUE(sections.count(className));
        const Element& section = sections.at(className);

        // The pupils' table: runs, latest and best grade, date of the latest run.
        const auto pupilTable = reporttest::ByClass(section, QStringLiteral("table"), QStringLiteral("pupils"));
        ASSERT_EQ(pupilTable.size(), 1u);
        // Only the body is read, so the row of column headings is not taken for a pupil.
        const auto rowsOfTable = reporttest::ByClass(pupilTable[0], QStringLiteral("tbody"), {});
        ASSERT_EQ(rowsOfTable.size(), 1u);
        std::map<QString, QStringList> table;
        for (const Element& tr : reporttest::ByClass(rowsOfTable[0], QStringLiteral("tr"), {})) {
            QStringList cells;
            for (const Element& td : reporttest::ByClass(tr, QStringLiteral("td"), {})) cells << Spaced(Text(td));
            ASSERT_EQ(cells.size(), 5);
            // The first cell is the key and the other four are compared as one list, so their
            // order in the table matters too.
            table[cells[0]] = cells.mid(1);
        }
        ASSERT_EQ(table.size(), klass.pupils.size());
        for (const auto& [name, pupil] : klass.pupils) {
            SCOPED_TRACE(name.toStdString());
            ASSERT_TRUE(table.count(name));
            EXPECT_EQ(table[name], (QStringList{QString::number(pupil.runs), QString::number(pupil.latest->grade),
                                                QString::number(pupil.best), Local(*pupil.latest, "dd.MM.yyyy HH:mm")}));
        }

        // The grade distribution.
        for (const Element& bar : reporttest::ByClass(section, QStringLiteral("g"), QStringLiteral("bar"))) {
            const int grade = Attr(bar, "data-grade").toInt();
            // A missing or unreadable attribute turns into 0 and stops the test here, before the
            // grade is used as an index.
            ASSERT_TRUE(grade >= 2 && grade <= 5);
            EXPECT_EQ(Text(reporttest::ByClass(bar, QStringLiteral("text"), QStringLiteral("runs")).at(0)),
                      QString::number(klass.grades[grade - 2]));
        }

        // The 9 x 9 picture: share and count in every cell.
        const auto cells = reporttest::ByClass(section, QStringLiteral("g"), QStringLiteral("cell"));
        ASSERT_EQ(cells.size(), 81u);
        // With 81 cells, 81 different pairs prove that each pair is drawn once: if 3 x 4 came
        // twice in place of 4 x 3, the set would hold 80.
        std::set<std::pair<int, int>> seen;
        for (const Element& cell : cells) {
            const int f1 = Attr(cell, "data-factor1").toInt(), f2 = Attr(cell, "data-factor2").toInt();
            ASSERT_TRUE(f1 >= 1 && f1 <= 9 && f2 >= 1 && f2 <= 9);
            seen.emplace(f1, f2);
            const Expected::Cell& want = klass.cells[f1 - 1][f2 - 1];
            const auto share = reporttest::ByClass(cell, QStringLiteral("text"), QStringLiteral("share"));
            const auto count = reporttest::ByClass(cell, QStringLiteral("text"), QStringLiteral("count"));
            ASSERT_EQ(share.size(), 1u);
            // A fact nobody was asked has a dash and no count. It must be left before Share is
            // called, which would divide by zero.
            if (want.asked == 0) {
                EXPECT_EQ(Text(share[0]), u"—"_qs);
                EXPECT_TRUE(count.empty());
                continue;
            }
            EXPECT_EQ(Spaced(Text(share[0])), Share(want)) << f1 << " x " << f2;
            ASSERT_EQ(count.size(), 1u);
            EXPECT_EQ(Spaced(Text(count[0])), QStringLiteral("%1 из %2").arg(want.wrong).arg(want.asked)) << f1 << " x " << f2;
        }
        EXPECT_EQ(seen.size(), 81u);

        // The facts most often wrong, in words, the first of them the worst.
        int most = 0;
        // The highest count of mistakes is taken over ordered pairs, with 7 x 8 apart from 8 x 7.
        // Only this number is looked for in the first item, since several facts may share it and
        // any of them could lead the list.
        for (const auto& row : klass.cells)
            for (const auto& cell : row) most = std::max(most, cell.wrong);
        const auto weak = reporttest::ByClass(section, QStringLiteral("div"), QStringLiteral("weak"));
        ASSERT_EQ(weak.size(), 1u);
        const auto items = reporttest::ByClass(weak[0], QStringLiteral("li"), {});
        ASSERT_FALSE(items.empty());
        EXPECT_TRUE(Spaced(Text(items[0])).contains(QStringLiteral("— %1 из").arg(most))) << Text(items[0]).toStdString();

        // Each pupil: one point per run over time.
        for (const Element& pupil : reporttest::ByClass(section, QStringLiteral("section"), QStringLiteral("pupil"))) {
            const QString name = Text(reporttest::ByClass(pupil, QStringLiteral("h3"), {}).at(0));
            ASSERT_TRUE(klass.pupils.count(name)) << name.toStdString();
            EXPECT_EQ(reporttest::ByClass(pupil, QStringLiteral("circle"), {}).size(), std::size_t(klass.pupils.at(name).runs));
        }
    }

    // Nothing fetched from anywhere, no script.
    reporttest::EachElement(dom, [](const Element& e) {
        const QString tag = e.value(QStringLiteral("tag")).toString();
        EXPECT_TRUE(tag != u"script"_qs && tag != u"link"_qs && tag != u"img"_qs && tag != u"iframe"_qs && tag != u"object"_qs)
            << tag.toStdString();
        for (const char* attribute : {"src", "href", "xlink:href"}) EXPECT_TRUE(Attr(e, attribute).isEmpty());
        if (tag == u"style"_qs) {
            EXPECT_FALSE(Text(e).contains(u"url("_qs) || Text(e).contains(u"@import"_qs));
        }
    });
}

TEST(ReportPage, TheScreenshotAndThePrintoutShowThePage) {
    reporttest::Workspace space;
    const QString page = PageFile(space, Generated(120, 2, 5));
    // The pictures go to the output folder set at build time rather than into the workspace.
    const QString png = QStringLiteral(SCHOOL_QUIZ_TEST_OUTPUT_DIR "/report-page.png");
    const QString pdf = QStringLiteral(SCHOOL_QUIZ_TEST_OUTPUT_DIR "/report-page.pdf");

    // Tall enough for the grades' bars under the picture of the table.
    ASSERT_TRUE(reporttest::Screenshot(page, png, 900, 2200));
    const QImage shot(png);
    ASSERT_FALSE(shot.isNull());
    // Text, the red of the weak facts and the blue of the bars are there.
    int dark = 0, red = 0, blue = 0;
    // Every second pixel of every second row is looked at, about a quarter of the picture, so the
    // limits below count samples: 500 blue samples stand for roughly 2000 pixels.
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2) {
            const QColor c = shot.pixelColor(x, y);
            if (c.lightness() < 80) ++dark;
            // The upper bounds on the other channels keep white and light grey out, which are high
            // in red as well; the bound on red does the same for blue.
            if (c.red() > 150 && c.green() < 150 && c.blue() < 150) ++red;
            if (c.blue() > 150 && c.red() < 100) ++blue;
        }
    EXPECT_GT(dark, 2000);
    EXPECT_GT(red, 50);
    EXPECT_GT(blue, 500);

    ASSERT_TRUE(reporttest::PrintToPdf(page, pdf));
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    // Every page is A4: 595 x 842 points.
    const QRegularExpression box(QStringLiteral("/MediaBox \\[0 0 ([0-9.]+) ([0-9.]+)\\]"));
    int pages = 0;
    for (auto match = box.globalMatch(QString::fromLatin1(bytes)); match.hasNext(); ++pages) {
        const auto m = match.next();
        // A4 is 210 x 297 mm, which at 72 points an inch is 595.3 x 841.9; the tolerance leaves
        // room for rounding to whole points.
        EXPECT_NEAR(m.captured(1).toDouble(), 595.3, 1.5);
        EXPECT_NEAR(m.captured(2).toDouble(), 841.9, 1.5);
    }
    EXPECT_GE(pages, 2);
}

// --fold and the journal read reach the page from the command line.
TEST(ReportPage, TheCommandLinesFoldAndJournalReachThePage) {
    reporttest::Workspace space;
    const std::vector<RunRow> rows = Generated(40, 1, 3);
    for (const bool fold : {false, true}) {
        const Element dom = reporttest::DumpDom(PageFile(space, rows,
                                                         fold ? QStringList{QStringLiteral("--fold")} : QStringList{}));
        // Folding puts a x b and b x a in one cell: 9 squares and 36 pairs make 45 instead of 81.
        EXPECT_EQ(reporttest::ByClass(dom, QStringLiteral("g"), QStringLiteral("cell")).size(), fold ? 45u : 81u);
        const auto sources = reporttest::ByClass(dom, QStringLiteral("span"), QStringLiteral("source"));
        ASSERT_EQ(sources.size(), 1u);
        EXPECT_EQ(Spaced(Text(sources[0])), u"файл "_qs + space.Path(QStringLiteral("journal.sqlite")));
    }
}

// Names and classes that try to become markup, SQL or formulas.
const char* const kHostile[] = {
    "<script>alert(1)</script>", "&amp; \"quotes\"", "'); DROP TABLE runs; --", "=1+2", "-3", "@x"};

class HostileText : public testing::TestWithParam<const char*> {};

TEST_P(HostileText, IsShownAsTypedAndMakesNoMarkup) {
    const QString hostile = QString::fromUtf8(GetParam());
    const QDateTime time(QDate(2026, 10, 5), QTime(9, 0), Qt::UTC);
    // Both journals have the same shape, one run with a mistake and one without, in two classes.
    // Only the first run's names and class differ, so any difference in elements comes from the
    // text.
    auto rowsNamed = [&](const QString& first, const QString& surname, const QString& className) {
        return std::vector<RunRow>{sample::RunWithMistakes(first, surname, className, time, {3}, 1),
                                   sample::RunWithMistakes(u"Анна"_qs, u"Иванова"_qs, u"3А"_qs, time.addSecs(60), {}, 2)};
    };
    // Two workspaces, because PageFile writes to the same names each time.
    reporttest::Workspace space, plain;
    const Element dom = reporttest::DumpDom(PageFile(space, rowsNamed(hostile, hostile + u"ов"_qs, hostile)));
    const Element same = reporttest::DumpDom(PageFile(plain, rowsNamed(u"Имя"_qs, u"Фамилия"_qs, u"9Я"_qs)));

    // As typed, as text.
    const auto sections = ClassSections(dom);
    ASSERT_TRUE(sections.count(hostile));
    const auto names = reporttest::ByClass(sections.at(hostile), QStringLiteral("td"), QStringLiteral("name"));
    ASSERT_EQ(names.size(), 1u);
    // The surname has an ending the first name lacks, so a swapped order would show: «-3» must
    // read «-3ов -3».
    EXPECT_EQ(Text(names[0]), hostile + u"ов "_qs + hostile);

    // The page has the same elements as the one with plain names; the
    // journal's text is in no attribute.
    QStringList tags, plainTags;
    reporttest::EachElement(dom, [&](const Element& e) {
        tags << e.value(QStringLiteral("tag")).toString();
        // This looks for a part of the value, so with the short texts an unrelated attribute can
        // fail too: an id ending in «-3» would.
        for (const QJsonValue value : e.value(QStringLiteral("attrs")).toObject())
            EXPECT_FALSE(value.toString().contains(hostile)) << value.toString().toStdString();
    });
    reporttest::EachElement(same, [&](const Element& e) { plainTags << e.value(QStringLiteral("tag")).toString(); });
    // The classes may come in another order.
    tags.sort();
    plainTags.sort();
    // Sorted tags compare how many elements of each kind there are, not their nesting; a script
    // element made from a name would be one tag too many.
    EXPECT_EQ(tags.join(u' '), plainTags.join(u' '));
}

// Names for the texts above, matched by index: a new text needs its name at the same place, or the
// lookup reads past the end. The texts cannot serve themselves, as GoogleTest allows no such
// characters in a test name.
const char* const kHostileNames[] = {"ScriptElement", "EntityAndQuotes", "SqlInjection",
                                     "FormulaEquals", "FormulaMinus",    "FormulaAt"};

INSTANTIATE_TEST_SUITE_P(Names, HostileText, testing::ValuesIn(kHostile), [](const testing::TestParamInfo<const char*>& test) {
    return std::string(kHostileNames[test.index]);
});

// The arguments play two parts: they go to the report, and having none means that the journal
// itself is empty.
struct EmptyCase {
    friend void PrintTo(const EmptyCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    std::vector<const char*> arguments;
    const char* says;
};

class EmptyPage : public testing::TestWithParam<EmptyCase> {};

TEST_P(EmptyPage, SaysThereIsNothing) {
    reporttest::Workspace space;
    std::vector<RunRow> rows;
    // With a filter there is one run, of 3А on 5 October 2026, which both filters miss: one asks
    // for 5Г, the other for runs from 6 October. The page must then blame the filter, not the
    // journal.
    if (!GetParam().arguments.empty())
        rows.push_back(sample::RunWithMistakes(u"Анна"_qs, u"Иванова"_qs, u"3А"_qs,
                                               QDateTime(QDate(2026, 10, 5), QTime(9, 0), Qt::UTC), {}, 1));
    QStringList arguments;
    for (const char* a : GetParam().arguments) arguments << QString::fromUtf8(a);
    const Element dom = reporttest::DumpDom(PageFile(space, rows, arguments));
    const auto empty = reporttest::ByClass(dom, QStringLiteral("p"), QStringLiteral("empty"));
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(Text(empty[0]), QString::fromUtf8(GetParam().says));
    EXPECT_TRUE(reporttest::ByClass(dom, QStringLiteral("section"), {}).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Journals, EmptyPage,
    testing::Values(EmptyCase{"EmptyJournal", {}, "В журнале нет ни одной попытки."},
                    EmptyCase{"NoSuchClass", {"--class", "5Г"}, "Ни одна попытка не подходит под отбор."},
                    EmptyCase{"NoRunsSince", {"--since", "2026-10-06"}, "Ни одна попытка не подходит под отбор."}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace

namespace {

// Blanks at the ends or doubled, which no page shows, make no other pupil
// or class.
TEST(ReportPageText, StrayBlanksMakeNoOtherPupil) {
    // The second run is an hour later, has no mistakes and carries blanks in the first name and
    // the class. Its grade 5 as the latest shows that both runs were joined and put in order of
    // time.
    std::vector<sample::RunRow> rows = {sample::RunWithMistakes(u"Анна"_qs, u"Иванова"_qs, u"3А"_qs,
                                                                QDateTime(QDate(2026, 10, 5), QTime(9, 0), Qt::UTC), {1}, 1),
                                        sample::RunWithMistakes(u" Анна "_qs, u"Иванова"_qs, u"3А "_qs,
                                                                QDateTime(QDate(2026, 10, 5), QTime(10, 0), Qt::UTC), {}, 2)};
    reporttest::Runs runs;
    for (const auto& row : rows) {
        reporttest::RowRun run;
        run.runId = row.runId;
        run.finishedUtc = row.finishedUtc;
        run.firstName = row.firstName;
        run.surname = row.surname;
        run.className = row.className;
        run.grade = row.grade;
        runs.runs.push_back(run);
    }
    const report::Summary summary = reporttest::Summarise(runs);
    ASSERT_EQ(summary.classes.size(), 1u);
    EXPECT_EQ(summary.classes[0].className, u"3А"_qs);
    ASSERT_EQ(summary.classes[0].pupils.size(), 1u);
    EXPECT_EQ(summary.classes[0].pupils[0].runs.size(), 2u);
    EXPECT_EQ(summary.classes[0].pupils[0].Latest().grade, 5);
}

// A journal written by other means may hold factors outside the table:
// they are listed in words and left out of the picture.
TEST(ReportPageText, FactorsOutsideTheTableAreListedButNotPictured) {
    reporttest::Runs runs;
    reporttest::RowRun run;
    run.runId = QStringLiteral("6f1c2f9e-0000-4000-8000-000000000001");
    run.finishedUtc = QDateTime(QDate(2026, 10, 5), QTime(9, 0), Qt::UTC);
    run.firstName = QStringLiteral("Анна");
    run.surname = QStringLiteral("Иванова");
    run.className = QStringLiteral("3А");
    run.grade = 2;
    run.answersCount = 3;
    runs.runs.push_back(run);
    // The answers are to 10 x 3, 0 x 7 and 7 x 8, all counted as wrong; only the last has both
    // factors from 1 to 9.
    runs.answers = {{0, 1, 10, 3, 30, true, 0, 0}, {0, 2, 0, 7, 0, true, 0, 0}, {0, 3, 7, 8, 56, true, 0, 0}};
    const report::Summary summary = reporttest::Summarise(runs);
    ASSERT_EQ(summary.classes.size(), 1u);
    const report::ClassSummary& klass = summary.classes[0];
    int asked = 0;
    for (const auto& row : klass.table)
        for (const auto& cell : row) asked += cell.asked;
    // Summing the whole table shows that the two outside facts were not put into some other cell;
    // 7 x 8 sits at [6][7].
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(klass.table[6][7].wrong, 1);
    EXPECT_EQ(klass.wrongFacts.size(), 3u);
    const QString page = report::Page(summary, {}, QDateTime(QDate(2026, 10, 6), QTime(8, 0)));
    EXPECT_TRUE(Spaced(page).contains(u"10 × 3 = 30"_qs));
    EXPECT_TRUE(Spaced(page).contains(u"0 × 7 = 0"_qs));
    // All 81 cells are drawn though only one was asked. The page's raw text is searched here,
    // without a browser, so the attribute must be written exactly this way.
    EXPECT_EQ(page.count(u"class=\"cell\""_qs), 81);
}

}  // namespace
