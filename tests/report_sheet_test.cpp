// SPDX-License-Identifier: GPL-3.0-or-later
// What a teacher reads first on the page, drawn from summaries made by hand
// (the class list's pupils without attempts, the attempts under names not on
// it, who needs help, the class over time, the folded table), and the page
// as Chromium lays it out and prints it: every cell's text inside its cell,
// the class's heading and the sheet number on every printed sheet.

#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <map>

#include "report/page/page.h"
#include "tests/support/report_test.h"

namespace {

using reporttest::Attr;
using reporttest::ByClass;
using reporttest::Element;
using reporttest::Spaced;
using reporttest::Text;
using reporttest::Texts;

// Builds report summaries in memory, has the report code turn them into a page, and checks what
// Chromium makes of that page. Mark makes one run, Pupil strings runs together, Class adds up its
// pupils' totals, and ListedClass assembles the fullest example. Most tests pass a summary to Dom,
// which writes the page into the test's own workspace and returns Chromium's element tree, then
// look elements up by tag and class. Two tests take another road: one adds a measuring script to
// the page before it is loaded, the other prints the page to PDF and reads the text of each sheet.
// The time below stands in for the clock, so every page is made at the same moment.
const QDateTime kMade(QDate(2026, 10, 20), QTime(15, 0));

// A run at 10:00 Moscow time on that day.
report::RunMark Mark(const QDate& day, int grade, int right = 15) {
    // The time is fixed in UTC, so the result does not depend on the time zone of the machine
    // running the tests.
    return {QDateTime(day, QTime(7, 0), Qt::UTC).toMSecsSinceEpoch(), 180, grade, right};
}

// Spaces the runs two days apart from the first day: grades {5, 4, 3} from 5 October fall on the
// 5th, 7th and 9th. The grades must not be empty, because the best one is read straight through
// max_element's iterator.
report::PupilSummary Pupil(const QString& surname, const QString& firstName, const std::vector<int>& grades,
                           const QDate& first = QDate(2026, 10, 5)) {
    report::PupilSummary pupil;
    pupil.surname = surname;
    pupil.firstName = firstName;
    for (std::size_t i = 0; i < grades.size(); ++i) pupil.runs.push_back(Mark(first.addDays(qint64(i) * 2), grades[i]));
    pupil.bestGrade = *std::max_element(grades.begin(), grades.end());
    // Worked out by the report's own rule from the finished runs, so this must come after the
    // loop. A test that adds runs later does not get it worked out again.
    pupil.help = report::NeedsHelp(pupil.runs);
    return pupil;
}

// Derives the class's run count, grade counts and right answers from the pupils' runs, so that the
// totals cannot disagree with them. Pupils put into klass.unmatched afterwards are not counted.
report::ClassSummary Class(const QString& name, std::vector<report::PupilSummary> pupils) {
    report::ClassSummary klass;
    klass.className = name;
    klass.pupils = std::move(pupils);
    // Goes over klass.pupils, not the parameter, which has just been moved from.
    for (const auto& pupil : klass.pupils)
        for (const auto& run : pupil.runs) {
            ++klass.runCount;
            // The slot is the grade's distance from the lowest grade. A grade below the lowest
            // would wrap to a huge index, so test grades must stay in range.
            ++klass.grades[std::size_t(run.grade - report::kLowestGrade)];
            klass.right += run.rightCount;
        }
    return klass;
}

// A class of the list: three with attempts, one without, two attempts
// under names not on it.
report::Summary ListedClass() {
    report::ClassSummary klass = Class(u"3А"_qs,
                                       {Pupil(u"Иванова"_qs, u"Маша"_qs, {5, 4, 3}), Pupil(u"Петров"_qs, u"Коля"_qs, {4, 2}),
                                        Pupil(u"Сидоров"_qs, u"Лёва"_qs, {3, 4, 5})});
    // The three pupils with attempts above and the one without below.
    klass.listed = 4;
    // Here the first name comes before the surname, the reverse of Pupil's arguments; the page
    // writes the surname first.
    klass.withoutRuns = {{u"Оля"_qs, u"Кузнецова"_qs}};
    report::PupilSummary typo = Pupil(u"Ивнова"_qs, u"Маша"_qs, {4, 4});
    typo.unmatched = true;
    // The likely pupil is filled in by hand, since no matching against a list runs here. The
    // second name below has none, which gives the page its other wording.
    typo.likelyFirstName = u"Маша"_qs;
    typo.likelySurname = u"Иванова"_qs;
    typo.likelyClass = u"3А"_qs;
    report::PupilSummary stranger = Pupil(u"Бэтмен"_qs, u"Брюс"_qs, {5});
    stranger.unmatched = true;
    klass.unmatched = {typo, stranger};
    report::Summary summary;
    summary.withList = true;
    // 3 + 2 + 3 = 8 runs; the three under unmatched names stay out. It is read before klass is
    // moved into the summary below.
    summary.runCount = klass.runCount;
    summary.firstDay = QDate(2026, 10, 5);
    // The day of the third run of a pupil who began on the 5th: 5 + 2 × 2 = 9.
    summary.lastDay = QDate(2026, 10, 9);
    summary.classes.push_back(std::move(klass));
    return summary;
}

// The page of this summary as Chromium reads it.
Element Dom(const reporttest::Workspace& space, const report::Summary& summary, const report::PageOptions& options = {},
            const report::Filter& filter = {}) {
    // The file name is fixed, so a second call with the same workspace writes over the first page.
    // Tests that compare two pages use two workspaces.
    const QString file = space.Path(QStringLiteral("page.html"));
    QFile out(file);
    // EXPECT rather than ASSERT: gtest's ASSERT macros return without a value, which a function
    // returning an Element does not allow.
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    EXPECT_TRUE(report::WritePage(summary, filter, kMade, out, options));
    // Closed before Chromium starts, so that everything still buffered is in the file it reads.
    out.close();
    return reporttest::DumpDom(file);
}

TEST(ReportSheet, SaysAtTheTopWhoTookTheTestHowWellAndWhoNeedsHelp) {
    reporttest::Workspace space;
    const Element dom = Dom(space, ListedClass());
    const auto took = ByClass(dom, u"p"_qs, u"took"_qs);
    ASSERT_EQ(took.size(), 1u);
    // Three pupils of the list have attempts. The two unmatched names are not added, or this would
    // read 5.
    EXPECT_EQ(Attr(took[0], "data-took"), u"3"_qs);
    EXPECT_EQ(Attr(took[0], "data-listed"), u"4"_qs);
    EXPECT_EQ(Spaced(Text(took[0])), u"Прошли тест: 3 из 4 учеников по списку"_qs);
    // 8 attempts of 15 right answers of twenty each.
    const auto right = ByClass(dom, u"p"_qs, u"right-share"_qs);
    ASSERT_EQ(right.size(), 1u);
    EXPECT_EQ(Attr(right[0], "data-percent"), u"75"_qs);
    EXPECT_EQ(Spaced(Text(right[0])), u"Верных ответов: 75 %"_qs);
    EXPECT_EQ(Texts(dom, u"p"_qs, u"attempts"_qs), QStringList{u"8 попыток"_qs});

    // Иванова went 5, 4, 3 and is named for the fall, although 3 is not the failing case; Петров's
    // 4, 2 is named for the last grade. Сидоров's 3, 4, 5 rises and must be missing.
    EXPECT_EQ(Texts(dom, u"li"_qs, u"needs-help"_qs),
              (QStringList{u"Иванова Маша — было 5, последняя 3"_qs, u"Петров Коля — последняя оценка 2"_qs}));
    QStringList reasons;
    for (const Element& li : ByClass(dom, u"li"_qs, u"needs-help"_qs)) reasons << Attr(li, "data-reason");
    EXPECT_EQ(reasons, (QStringList{u"falling"_qs, u"latest-failed"_qs}));
    // In the pupils' table too, surname first.
    EXPECT_EQ(Texts(dom, u"td"_qs, u"name"_qs), (QStringList{u"Иванова Маша"_qs, u"Петров Коля"_qs, u"Сидоров Лёва"_qs}));
    int marked = 0;
    // The list items above carry the same class, so the tag is what picks out the table's rows.
    // Counting the name cells inside them gives one for each marked pupil.
    for (const Element& tr : ByClass(dom, u"tr"_qs, u"needs-help"_qs))
        marked += int(ByClass(tr, u"td"_qs, u"name"_qs).size());
    EXPECT_EQ(marked, 2);
}

TEST(ReportSheet, ShowsTheListsPupilsWithoutAttemptsAndTheAttemptsOfNamesNotOnIt) {
    reporttest::Workspace space;
    const Element dom = Dom(space, ListedClass());
    const auto without = ByClass(dom, u"div"_qs, u"without-runs"_qs);
    ASSERT_EQ(without.size(), 1u);
    EXPECT_EQ(Texts(without[0], u"li"_qs, u"listed-pupil"_qs), QStringList{u"Кузнецова Оля"_qs});

    const auto unmatched = ByClass(dom, u"li"_qs, u"unmatched-run"_qs);
    ASSERT_EQ(unmatched.size(), 2u);
    EXPECT_EQ(Texts(unmatched[0], u"span"_qs, u"typed"_qs), QStringList{u"«Ивнова Маша»"_qs});
    // The likely class is this same class, so it is not written.
    // TypedTextInTheNewPartsMakesNoMarkup covers a likely class that differs.
    EXPECT_EQ(Texts(unmatched[0], u"span"_qs, u"likely"_qs), QStringList{u"возможно, это Иванова Маша"_qs});
    // Two runs take «попытки» and one takes «попытка», so the pair of names also checks the
    // Russian plural.
    EXPECT_TRUE(Spaced(Text(unmatched[0])).contains(u"2 попытки"_qs)) << Text(unmatched[0]).toStdString();
    EXPECT_EQ(Texts(unmatched[1], u"span"_qs, u"typed"_qs), QStringList{u"«Бэтмен Брюс»"_qs});
    EXPECT_EQ(Texts(unmatched[1], u"span"_qs, u"likely"_qs), QStringList{u"похожего ученика в списке нет"_qs});
    EXPECT_TRUE(Spaced(Text(unmatched[1])).contains(u"1 попытка"_qs));
    // Apart from the class's pupils: no pupil section, no row of the table.
    for (const QString& name : Texts(dom, u"section"_qs, u"pupil"_qs)) EXPECT_FALSE(name.contains(u"Бэтмен"_qs));
}

TEST(ReportSheet, WithoutAListNamesTheSpellingsCountedAsOne) {
    reporttest::Workspace space;
    report::Summary summary;
    summary.classes.push_back(Class(u"3Б"_qs, {Pupil(u"Иванова"_qs, u"Маша"_qs, {4})}));
    summary.runCount = 1;
    // The flag tells the two kinds of group apart: false for spellings of a class, true for
    // spellings of a pupil. The chosen spelling is among those listed, and the page must leave it
    // out of the left side: three spellings give two before «это».
    summary.merged = {{u"3Б"_qs, false, u"3Б"_qs, {u"3Б"_qs, u"3б"_qs, u"3B"_qs}},
                      {u"3Б"_qs, true, u"Иванова Маша"_qs, {u"Иванова Маша"_qs, u"маша иванова"_qs}}};
    const Element dom = Dom(space, summary);
    EXPECT_EQ(Texts(dom, u"li"_qs, u"merged-group"_qs),
              (QStringList{u"«3б» и «3B» — это «3Б»"_qs, u"«маша иванова» — это «Иванова Маша»"_qs}));
    EXPECT_TRUE(ByClass(dom, u"div"_qs, u"without-runs"_qs).empty());
    const auto took = ByClass(dom, u"p"_qs, u"took"_qs);
    ASSERT_EQ(took.size(), 1u);
    // With no list there is no total to compare with, so the «из … по списку» part is absent.
    EXPECT_EQ(Spaced(Text(took[0])), u"Прошли тест: 1 ученик"_qs);
}

// The x of a point's circle.
double X(const Element& point) {
    const auto circles = ByClass(point, u"circle"_qs, {});
    EXPECT_EQ(circles.size(), 1u);
    // The failed expectation above does not stop the function, so an empty result must not be
    // indexed.
    return circles.empty() ? 0 : Attr(circles[0], "cx").toDouble();
}

// One set of dates for the chart of a class over time.
struct TrendCase {
    // gtest finds this by argument lookup and prints the case's name in failures instead of its
    // raw bytes.
    friend void PrintTo(const TrendCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    bool byDay;
    // Must rise and hold at least two days, because the test divides by the distance from the
    // first to the last.
    std::vector<int> days;  // after 1 September 2026
};

class ClassOverTime : public testing::TestWithParam<TrendCase> {};

// The points differ in date and number of runs but share one percentage, so a misplaced point
// shows up by its date and position, and the last table row by its run count.
TEST_P(ClassOverTime, StandsEachPointAtItsDateAndWritesItsDateAndShare) {
    report::ClassSummary klass = Class(u"3А"_qs, {Pupil(u"Иванова"_qs, u"Маша"_qs, {4, 5})});
    klass.trendByDay = GetParam().byDay;
    const QDate start(2026, 9, 1);
    for (std::size_t i = 0; i < GetParam().days.size(); ++i) {
        report::TrendPoint point;
        point.from = start.addDays(GetParam().days[i]);
        // One more run at each point, so the last point has as many runs as there are points; the
        // table check at the end relies on this.
        point.runs = int(i) + 1;
        // With twenty questions a run, the sixth point has 78 right of 120, which is again 65 %.
        point.right = 13 * point.runs;  // 65 %
        // A single grade has runs, so each point must draw exactly one trend-grade rectangle.
        point.grades = {0, 0, point.runs, 0};
        klass.trend.push_back(point);
    }
    report::Summary summary;
    summary.classes.push_back(klass);
    reporttest::Workspace space;
    const Element dom = Dom(space, summary);
    const auto trend = ByClass(dom, u"div"_qs, u"trend"_qs);
    ASSERT_EQ(trend.size(), 1u);
    EXPECT_EQ(Attr(trend[0], "data-by"), GetParam().byDay ? u"day"_qs : u"week"_qs);
    const auto points = ByClass(trend[0], u"g"_qs, u"trend-point"_qs);
    ASSERT_EQ(points.size(), GetParam().days.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        const QDate day = start.addDays(GetParam().days[i]);
        EXPECT_EQ(Attr(points[i], "data-date"), day.toString(Qt::ISODate));
        EXPECT_EQ(Texts(points[i], u"text"_qs, u"date"_qs), QStringList{day.toString(u"dd.MM.yyyy"_qs)});
        const QStringList value = Texts(points[i], u"text"_qs, u"value"_qs);
        ASSERT_EQ(value.size(), 1);
        // The chart may leave out the percent sign; the table below must keep it.
        EXPECT_TRUE(value[0] == u"65 %"_qs || value[0] == u"65"_qs) << value[0].toStdString();
        EXPECT_EQ(ByClass(points[i], u"rect"_qs, u"trend-grade"_qs).size(), 1u);
    }
    // x by date: as far apart as the days are.
    const double perDay = (X(points.back()) - X(points.front())) / (GetParam().days.back() - GetParam().days.front());
    // Guards the comparison that follows: if all the points stood at one x, every distance would
    // be zero and would agree with a zero scale.
    EXPECT_GT(perDay, 0);
    for (std::size_t i = 1; i < points.size(); ++i)
        EXPECT_NEAR(X(points[i]) - X(points[i - 1]), perDay * (GetParam().days[i] - GetParam().days[i - 1]), 0.15) << i;
    // Each point in figures as well.
    const auto rows = ByClass(trend[0], u"tr"_qs, u"trend-row"_qs);
    ASSERT_EQ(rows.size(), points.size());
    // Only the first three cells are compared: date, runs and share.
    EXPECT_EQ(Texts(rows.back(), u"td"_qs, {}).mid(0, 3),
              (QStringList{start.addDays(GetParam().days.back()).toString(u"dd.MM.yyyy"_qs), QString::number(points.size()),
                           u"65 %"_qs}));
}

// The dates cover uneven gaps, missing weeks, and 48 weekly points from day 0 to day 329, where
// the dates and shares have least room.
INSTANTIATE_TEST_SUITE_P(
    Dates, ClassOverTime,
    testing::Values(TrendCase{"DaysUnevenlyApart", true, {0, 1, 2, 7, 8, 15}},
                    TrendCase{"WeeksOfATerm", false, {0, 7, 21, 28, 35, 63}},
                    TrendCase{"AWholeYearOfWeeks", false, {0,   7,   14,  21,  28,  35,  42,  49,  56,  63,  70,  77,
                                                           84,  91,  98,  105, 112, 119, 126, 133, 140, 147, 154, 161,
                                                           168, 175, 182, 189, 196, 203, 210, 217, 224, 231, 238, 245,
                                                           252, 259, 266, 273, 280, 287, 294, 301, 308, 315, 322, 329}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(ReportSheet, DrawsEachPupilsGradesByDateWithGradeAndDateWritten) {
    report::PupilSummary pupil = Pupil(u"Иванова"_qs, u"Маша"_qs, {3, 4});
    pupil.runs.push_back(Mark(QDate(2026, 10, 16), 5));  // eleven days after the first, nine after the second
    // Pupil worked out 4 before the last run was added, so the best grade is set again by hand.
    pupil.bestGrade = 5;
    report::Summary summary;
    summary.classes.push_back(Class(u"3А"_qs, {pupil}));
    reporttest::Workspace space;
    const Element dom = Dom(space, summary);
    const auto points = ByClass(dom, u"g"_qs, u"run-point"_qs);
    ASSERT_EQ(points.size(), 3u);
    // Dates in full, the latest first: the first, two days before the
    // second, has no room for its own beside the second's; its point's
    // title says it.
    const std::vector<QStringList> dates = {{}, {u"07.10.2026"_qs}, {u"16.10.2026"_qs}};
    // Every point has its full date in its title, even the first, whose written date is left out
    // above.
    const QStringList titles = {u"05.10.2026"_qs, u"07.10.2026"_qs, u"16.10.2026"_qs}, grades = {u"3"_qs, u"4"_qs, u"5"_qs};
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(Texts(points[i], u"text"_qs, u"date"_qs), dates[i]) << i;
        EXPECT_EQ(Texts(points[i], u"text"_qs, u"grade"_qs), QStringList{grades[qsizetype(i)]});
        EXPECT_TRUE(Spaced(Text(points[i])).contains(titles[qsizetype(i)] + u" 10:00 — оценка "_qs + grades[qsizetype(i)]));
    }
    const double first = X(points[0]), second = X(points[1]), third = X(points[2]);
    // Comparing the two gaps as a ratio leaves the chart's width and margins out of it: 9 days
    // against 2 gives 4.5.
    EXPECT_NEAR((third - second) / (second - first), 9.0 / 2.0, 0.05);
}

TEST(ReportSheet, FoldedTheUpperTriangleHoldsBothOrdersOfAFact) {
    report::ClassSummary klass = Class(u"3А"_qs, {Pupil(u"Иванова"_qs, u"Маша"_qs, {4})});
    // The indexes are one less than the factors, and each pair holds times asked, then times
    // right.
    klass.table[2][6] = {10, 4};  // 3 × 7
    klass.table[6][2] = {5, 1};   // 7 × 3
    klass.table[4][4] = {6, 3};   // 5 × 5 once
    report::Summary summary;
    summary.classes.push_back(klass);
    // Reads the table back as text by its two factors. A pair drawn twice would take one entry, so
    // the size checks below would come out short.
    auto cellsOf = [](const Element& dom) {
        std::map<std::pair<int, int>, QString> cells;
        for (const Element& cell : ByClass(dom, u"g"_qs, u"cell"_qs)) {
            const QStringList count = Texts(cell, u"text"_qs, u"count"_qs);
            cells[{Attr(cell, "data-factor1").toInt(), Attr(cell, "data-factor2").toInt()}] =
                Spaced(Texts(cell, u"text"_qs, u"share"_qs).join(u' ') + u' ' + count.join(u' '));
        }
        return cells;
    };
    // Two workspaces, because both pages are written under the same file name.
    reporttest::Workspace space, plainSpace;
    const auto folded = cellsOf(Dom(space, summary, {{}, true, {}}));
    // Nine factors give 9 × 10 / 2 = 45 pairs when order does not matter, and 9 × 9 = 81 when it
    // does.
    EXPECT_EQ(folded.size(), 45u);
    for (const auto& [factors, text] : folded) EXPECT_LE(factors.first, factors.second);
    // The counts are added before the share is taken: 4 + 1 = 5 right of 10 + 5 = 15 asked.
    // Averaging 40 % and 20 % would give 30 %.
    EXPECT_EQ(folded.at({3, 7}), u"33 % 5 из 15"_qs);
    EXPECT_EQ(folded.at({5, 5}), u"50 % 3 из 6"_qs);
    // A fact never asked shows a dash, not 0 %, which would mean that all answers were wrong.
    EXPECT_EQ(folded.at({1, 2}), u"—"_qs);

    const auto plain = cellsOf(Dom(plainSpace, summary));
    EXPECT_EQ(plain.size(), 81u);
    EXPECT_EQ(plain.at({3, 7}), u"40 % 4 из 10"_qs);
    EXPECT_EQ(plain.at({7, 3}), u"20 % 1 из 5"_qs);
}

// The page with a script of the test's own that writes, into each cell,
// the width Chromium gives its texts: the page itself has no script.
TEST(ReportSheet, EveryTextOfThePictureFitsItsCellAndTheShadesRunToAll) {
    report::ClassSummary klass = Class(u"3А"_qs, {Pupil(u"Иванова"_qs, u"Маша"_qs, {4})});
    // Long counts try the width, and the pairs of 20 and 40 give the shares 0, 25, 50 and 75 %.
    // Since i + j runs through nine values in a row, each row of the table gets every pair once.
    const report::PairCount counts[] = {{9999, 9999}, {999, 999}, {20, 0},      {40, 10},  {40, 20},
                                        {40, 30},     {1, 1},     {5678, 1234}, {100, 100}};
    for (int i = 0; i < report::kTableSize; ++i)
        for (int j = 0; j < report::kTableSize; ++j) klass.table[i][j] = counts[(i + j) % 9];
    // One cell is left unasked. It takes the place of a 5678 / 1234 pair, which still stands in
    // other cells.
    klass.table[8][8] = {};
    report::Summary summary;
    summary.classes.push_back(klass);
    reporttest::Workspace space;
    const QString file = space.Path(QStringLiteral("measured.html"));
    // Taken as a string rather than written to a file, so that the script can be put in before
    // saving.
    QString page = report::Page(summary, {}, kMade);
    // The results go into attributes because the dumped element tree is the way back to the test.
    // Width alone would miss a text shifted over an edge, so data-inside compares all four sides
    // as well.
    const QString script = QStringLiteral(
        "<script>for (const g of document.querySelectorAll('g.cell')) {"
        " const cell = g.querySelector('rect').getBBox(); let widest = 0, inside = true;"
        " for (const t of g.querySelectorAll('text')) { const b = t.getBBox(); widest = Math.max(widest, b.width);"
        "  inside = inside && b.x >= cell.x && b.x + b.width <= cell.x + cell.width && b.y >= cell.y && b.y + b.height <= cell.y + cell.height; }"
        " g.setAttribute('data-widest', widest.toFixed(1)); g.setAttribute('data-cell', cell.width.toFixed(1));"
        " g.setAttribute('data-inside', inside ? 'yes' : 'no'); }</script>");
    // At the end of the body the cells already exist when the script runs.
    page.replace(u"</body>"_qs, script + u"</body>"_qs);
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(page.toUtf8());
    out.close();
    const Element dom = reporttest::DumpDomRunningScript(file);
    const auto cells = ByClass(dom, u"g"_qs, u"cell"_qs);
    ASSERT_EQ(cells.size(), 81u);
    std::map<QString, QString> fills;  // share text -> fill
    for (const Element& cell : cells) {
        SCOPED_TRACE(Spaced(Text(cell)).toStdString());
        const double widest = Attr(cell, "data-widest").toDouble();
        // A missing attribute reads as 0, so this also fails if the script did not run or a cell
        // has no text.
        EXPECT_GT(widest, 10);
        // Leaves more than 2 units spare in the width, so that a text does not just touch the
        // border.
        EXPECT_LT(widest, Attr(cell, "data-cell").toDouble() - 2);
        EXPECT_EQ(Attr(cell, "data-inside"), u"yes"_qs);
        // At least 7 pt on paper (CSS pixels print at 3/4 pt).
        for (const Element& text : ByClass(cell, u"text"_qs, {})) EXPECT_GE(Attr(text, "font-size").toDouble() * 0.75, 7.0);
        const auto rect = ByClass(cell, u"rect"_qs, {});
        ASSERT_EQ(rect.size(), 1u);
        // Several pairs come to 100 %, and the last one read leaves its fill here.
        fills[Spaced(Texts(cell, u"text"_qs, u"share"_qs).join(QString()))] = Attr(rect[0], "fill");
    }
    // 0 %, 25 %, 50 %, 75 % and 100 % all shaded apart, darker and darker.
    auto lightness = [&](const char* share) {
        // The fill must be written as rgb(r,g,b) without spaces. fills.at throws on an unknown
        // share, which is why the shares are asserted before the first call.
        const auto m = QRegularExpression(u"^rgb\\((\\d+),(\\d+),(\\d+)\\)$"_qs).match(fills.at(QString::fromUtf8(share)));
        EXPECT_TRUE(m.hasMatch()) << fills.at(QString::fromUtf8(share)).toStdString();
        return QColor(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()).lightness();
    };
    ASSERT_TRUE(fills.count(u"100 %"_qs) && fills.count(u"75 %"_qs) && fills.count(u"50 %"_qs) && fills.count(u"25 %"_qs) &&
                fills.count(u"0 %"_qs));
    // A larger lightness is a paler colour, so the shade must darken strictly at each step.
    EXPECT_GT(lightness("0 %"), lightness("25 %"));
    EXPECT_GT(lightness("25 %"), lightness("50 %"));
    EXPECT_GT(lightness("50 %"), lightness("75 %"));
    EXPECT_GT(lightness("75 %"), lightness("100 %"));
    // The key says what the shades mean, with the very same shades.
    const auto key = ByClass(dom, u"g"_qs, u"key-shade"_qs);
    // Five shares from 0 % to 100 % and then the unasked cell, so 100 % is at index 4 and not at
    // the end.
    ASSERT_EQ(key.size(), 6u);
    EXPECT_EQ(Texts(key.front(), u"text"_qs, {}), QStringList{u"0 %"_qs});
    EXPECT_EQ(Texts(key[4], u"text"_qs, {}), QStringList{u"100 %"_qs});
    EXPECT_EQ(Texts(key.back(), u"text"_qs, {}), QStringList{u"не задавался"_qs});
    EXPECT_EQ(Attr(ByClass(key[4], u"rect"_qs, {}).at(0), "fill"), fills.at(u"100 %"_qs));
}

TEST(ReportSheet, PrintedEachClassHeadsEverySheetAndTheSheetsAreNumbered) {
    std::vector<report::PupilSummary> pupils;
    const QStringList surnames = {u"Алексеев"_qs,  u"Борисов"_qs,  u"Васильев"_qs,
                                  u"Григорьев"_qs, u"Дмитриев"_qs, u"Егоров"_qs};
    for (int i = 0; i < 30; ++i)
        pupils.push_back(Pupil(surnames[i % 6] + QString::number(i), u"Иван"_qs, {3, 4, 5, 4, 3, 4}));
    report::Summary summary;
    summary.classes.push_back(Class(u"4В"_qs, pupils));
    summary.classes.push_back(Class(u"5А"_qs, {Pupil(u"Яковлева"_qs, u"Аня"_qs, {5})}));
    // The second class has a single run: 30 × 6 + 1 = 181.
    summary.runCount = summary.classes[0].runCount + 1;
    summary.firstDay = QDate(2026, 10, 5);
    summary.lastDay = QDate(2026, 10, 15);
    report::Filter filter;
    // Earlier than the first run on 5 October, so the sheets must show where the chosen period
    // starts, not the first attempt. No end is set, so the last day closes it.
    filter.since = QDate(2026, 9, 1);
    const report::PageOptions options{{{report::Source::Kind::SqliteFile, u"/школа/журнал-3.sqlite"_qs}}, false, {}};
    reporttest::Workspace space;
    const QString html = space.Path(QStringLiteral("page.html")), pdf = space.Path(QStringLiteral("page.pdf"));
    QFile out(html);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    ASSERT_TRUE(report::WritePage(summary, filter, kMade, out, options));
    out.close();
    ASSERT_TRUE(reporttest::PrintToPdf(html, pdf));
    const QStringList sheets = reporttest::PdfSheets(pdf);
    // At least three sheets for the first class and one for the second.
    ASSERT_GE(sheets.size(), 4) << "the first class runs over several sheets";
    const qsizetype n = sheets.size();
    int ofFirst = 0;
    for (qsizetype i = 0; i < n; ++i) {
        SCOPED_TRACE(sheets[i].left(400).toStdString());
        const QString sheet = Spaced(sheets[i]);
        // Both numbers are checked, so every sheet must know the total as well as its own place.
        EXPECT_TRUE(sheet.contains(QStringLiteral("стр. %1 из %2").arg(i + 1).arg(n)));
        const bool first = sheet.contains(u"Класс 4В"_qs), second = sheet.contains(u"Класс 5А"_qs);
        // True for exactly one of the two: it fails on a sheet with both classes and on one with
        // no class heading.
        EXPECT_NE(first, second) << "each class on sheets of its own";
        ofFirst += first;
        // What the sheet is of: the dates and the journal.
        EXPECT_TRUE(sheet.contains(u"01.09.2026 – 15.10.2026"_qs));
        EXPECT_TRUE(sheet.contains(u"/школа/журнал-3.sqlite"_qs));
    }
    EXPECT_GE(ofFirst, 3);
    EXPECT_TRUE(Spaced(sheets.back()).contains(u"Класс 5А"_qs));
    EXPECT_TRUE(Spaced(sheets.front()).contains(u"Журнал: файл /школа/журнал-3.sqlite"_qs));
}

}  // namespace

namespace {

// What a pupil or the class list typed, wherever the page now shows it,
// stays text.
TEST(ReportSheetText, TypedTextInTheNewPartsMakesNoMarkup) {
    // Holds tags, an entity already written out, and both kinds of quotes, so it would show up
    // wrongly if it were left unescaped, escaped twice, or let out of an attribute.
    const QString hostile = u"<script>alert(1)</script><i>&amp;\"'</i>"_qs;
    report::Summary summary = ListedClass();
    report::ClassSummary& klass = summary.classes[0];
    klass.className = hostile;
    // Different endings on the copies tell first name, surname and class apart in the texts
    // expected below.
    klass.withoutRuns = {{hostile, hostile + u"ов"_qs}};
    klass.unmatched[0].surname = hostile;
    klass.unmatched[0].likelySurname = hostile + u"а"_qs;
    // Differs from the class's own name, so the page adds «из» and the likely class.
    klass.unmatched[0].likelyClass = hostile + u"б"_qs;
    summary.merged = {{hostile, false, hostile, {hostile, hostile + u"!"_qs}}};
    // The first answer is longer than the page shows and is cut to 24 characters; the second is
    // nothing but blanks.
    klass.pupils[0].latestMistakes = {{3, 7, 8, hostile}, {5, 6, 9, u"  "_qs}};
    const report::PageOptions options{{{report::Source::Kind::SqliteFile, hostile + u".sqlite"_qs}}, false, {}};
    reporttest::Workspace space;
    const Element dom = Dom(space, summary, options);
    // Walks the whole tree, since typed text could open an element anywhere. The search for
    // «alert» in attribute values also catches text that made no tag but reached an attribute.
    reporttest::EachElement(dom, [&](const Element& e) {
        const QString tag = e.value(QStringLiteral("tag")).toString();
        EXPECT_TRUE(tag != u"script"_qs && tag != u"i"_qs) << tag.toStdString();
        for (const QJsonValue value : e.value(QStringLiteral("attrs")).toObject())
            EXPECT_FALSE(value.toString().contains(u"alert"_qs)) << value.toString().toStdString();
    });
    EXPECT_EQ(Texts(dom, u"li"_qs, u"listed-pupil"_qs), QStringList{Spaced(hostile + u"ов "_qs + hostile)});
    // value(0) gives an empty string for an empty list, so a missing element fails the comparison
    // instead of stopping the program. The second unmatched name is left as it was and is not
    // compared.
    EXPECT_EQ(Texts(dom, u"span"_qs, u"typed"_qs).value(0), Spaced(u"«"_qs + hostile + u" Маша»"_qs));
    EXPECT_EQ(Texts(dom, u"span"_qs, u"likely"_qs).value(0),
              Spaced(u"возможно, это "_qs + hostile + u"а Маша из "_qs + hostile + u"б"_qs));
    // The whole list is compared, so the page must have exactly one such heading.
    EXPECT_EQ(Texts(dom, u"h2"_qs, {}), QStringList{Spaced(u"Класс "_qs + hostile)});
    EXPECT_EQ(Texts(dom, u"span"_qs, u"source"_qs), QStringList{Spaced(u"файл "_qs + hostile + u".sqlite"_qs)});
    // What was typed, as text: a pasted page cut short, blanks as «—».
    EXPECT_EQ(Texts(dom, u"span"_qs, u"typed-answer"_qs),
              (QStringList{Spaced(u"7 × 8: ответ "_qs + hostile.left(24) + u"…"_qs), u"6 × 9: ответ —"_qs}));
    // Without a list the groups are named instead.
    summary.withList = false;
    // A fresh workspace keeps the first page from being overwritten.
    reporttest::Workspace other;
    EXPECT_EQ(Texts(Dom(other, summary), u"li"_qs, u"merged-group"_qs),
              QStringList{Spaced(u"«"_qs + hostile + u"!» — это «"_qs + hostile + u"»"_qs)});
}

}  // namespace
