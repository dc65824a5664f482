// SPDX-License-Identifier: GPL-3.0-or-later
// The pupils' practice on the page, drawn from summaries made by hand (two
// classes, a pupil with each reason to look, one who only practised) and
// read as Chromium builds and prints it: the reasons in words, each
// pupil's 81 facts by standing, the class's facts not yet fluent, whether
// practice shows in the tests, and the pictures whole on their sheets.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>

#include <algorithm>

#include "practice/facts.h"
#include "report/page/page.h"
#include "tests/support/report_test.h"

namespace {

using practice::Standing;
using reporttest::Attr;
using reporttest::ByClass;
using reporttest::Element;
using reporttest::Spaced;
using reporttest::Text;
using reporttest::Texts;

// A fixed moment handed to every writer in these tests, so that the pages do not depend on the
// clock of the machine that runs them.
const QDateTime kMade(QDate(2026, 10, 20), QTime(15, 0));

// Marks differ only in day and grade: each is made at 07:00 UTC and carries the same other
// figures. The braces fill RunMark by position, so the order of its members matters here.
report::RunMark Mark(const QDate& day, int grade) {
    return {QDateTime(day, QTime(7, 0), Qt::UTC).toMSecsSinceEpoch(), 180, grade, 15};
}

// Builds a pupil of the test from grades alone and leaves `practice` unset, which is how a pupil
// who does not practise looks to Class() and to the page. Callers assign Practice() afterwards.
report::PupilSummary Pupil(const QString& surname, const QString& firstName, const std::vector<int>& grades) {
    report::PupilSummary pupil;
    pupil.surname = surname;
    pupil.firstName = firstName;
    // Runs stand two days apart from 5 October: grades {4, 3} become a 4 on the 5th and a 3 on the
    // 7th.
    for (std::size_t i = 0; i < grades.size(); ++i)
        pupil.runs.push_back(Mark(QDate(2026, 10, 5).addDays(qint64(i) * 2), grades[i]));
    // With no grades max_element would return end(), which must not be dereferenced; a pupil who
    // only practised keeps the default best grade.
    if (!grades.empty()) pupil.bestGrade = *std::max_element(grades.begin(), grades.end());
    // Asked of the report's own rule, and only once the runs are filled in, so that the fixture
    // cannot disagree with the report about who needs help.
    pupil.help = report::NeedsHelp(pupil.runs);
    return pupil;
}

// Facts in table order: `retained` retained, then `fluent` fluent, then
// `learning` learning, the rest not studied; `slipping` slipping wherever
// they stand.
report::PupilPractice Practice(int retained, int fluent, int learning, const std::vector<practice::Fact>& slipping = {}) {
    report::PupilPractice practice;
    // The three counts are laid end to end as ranges of the index. Practice(5, 10, 20) gives
    // retained at 0 to 4, fluent at 5 to 14, learning at 15 to 34, and not studied from 35 to 80.
    for (int i = 0; i < practice::kFacts; ++i) {
        Standing standing = Standing::NotStudied;
        if (i < retained)
            standing = Standing::Retained;
        else if (i < retained + fluent)
            standing = Standing::Fluent;
        else if (i < retained + fluent + learning)
            standing = Standing::Learning;
        practice.facts[std::size_t(i)].standing = standing;
    }
    // Written over the ranges, so a slipping fact leaves the standing it would have had. For Коля
    // 7 × 8 (index 61) stops being not studied and 6 × 9 (index 53) stops being learning.
    for (const practice::Fact fact : slipping)
        practice.facts[std::size_t(practice::IndexOf(fact))].standing = Standing::Slipping;
    // Counted from the finished facts rather than copied from the arguments: a slipping fact
    // placed inside the retained or fluent range would lower the total, and the totals must agree
    // with the cells drawn.
    for (const report::PracticeFact& fact : practice.facts) {
        practice.retained += fact.standing == Standing::Retained;
        practice.fluent += fact.standing == Standing::Fluent;
    }
    // Three Mondays, each with fluent before retained, rising to today's totals by whole division.
    // Practice(11, 23, 5) gives 7 and 3, then 11 and 5, then 23 and 11; the last week is the one
    // the first test reads.
    practice.trend = {{QDate(2026, 9, 28), practice.fluent / 3, practice.retained / 3},
                      {QDate(2026, 10, 5), practice.fluent / 2, practice.retained / 2},
                      {QDate(2026, 10, 12), practice.fluent, practice.retained}};
    // The same times for every pupil made here; the expected lines about minutes and days quote
    // these numbers, so a change here must be made there too.
    practice.sessions = 6;
    practice.minutesThisWeek = 35;
    practice.daysThisWeek = 4;
    practice.minutesLastWeek = 20;
    practice.daysLastWeek = 2;
    return practice;
}

// Which argument matters depends on the kind: NoNewFluent counts sessions and FewRight gives a
// percentage, both in `count`, while Slipping names its facts and NoPracticeThisWeek needs
// neither.
report::PracticeFlag Flag(report::PracticeFlagKind kind, int count = 0, std::vector<practice::Fact> facts = {}) {
    return {kind, count, std::move(facts)};
}

// Derives the class's totals from its pupils, so that a fixture states each pupil once. The
// comparison with the tests is not derived; a caller sets it afterwards.
report::ClassSummary Class(const QString& name, std::vector<report::PupilSummary> pupils,
                           std::vector<report::PupilSummary> practisingOnly = {}) {
    report::ClassSummary klass;
    klass.className = name;
    klass.pupils = std::move(pupils);
    klass.practisingOnly = std::move(practisingOnly);
    // Read from `klass`, since the parameters have been moved from by now. Only the test's pupils
    // are walked: those in `practisingOnly` have no runs to count.
    for (const auto& pupil : klass.pupils)
        for (const auto& run : pupil.runs) {
            ++klass.runCount;
            // The table of grades starts at kLowestGrade; a lower grade would wrap to a huge
            // index, so fixtures must keep to the report's grades.
            ++klass.grades[std::size_t(run.grade - report::kLowestGrade)];
            klass.right += run.rightCount;
        }
    report::ClassPractice practice;
    // Practice is counted over both groups, unlike the runs, so Даша is among the five practising
    // of 3А though she has no test. The pointers avoid copying the two lists.
    for (const auto* group : {&klass.pupils, &klass.practisingOnly})
        for (const auto& pupil : *group) {
            if (!pupil.practice) continue;
            ++practice.practising;
            // Adds one for a pupil with flags, however many there are: Маша has two and still
            // counts once.
            practice.flagged += !pupil.practice->flags.empty();
            for (int i = 0; i < practice::kFacts; ++i) {
                const Standing standing = pupil.practice->facts[std::size_t(i)].standing;
                // Learning, slipping and not studied all count as not fluent; only fluent and
                // retained do not. A retained fact that starts to slip therefore raises the
                // class's count again.
                practice.notFluent[std::size_t(i)] += standing != Standing::Fluent && standing != Standing::Retained;
            }
        }
    // Left unset when nobody practises, so a class without practice differs from one whose
    // practice is all zeros. Code that goes on to use `practice` must know that somebody in the
    // class practises.
    if (practice.practising) klass.practice = practice;
    return klass;
}

// 3А: a pupil with each reason to look, one who practises without one, one
// who does not practise, one who only practised; 3Б: one pupil, too few
// answers after practice to compare.
report::Summary Fixture() {
    using Kind = report::PracticeFlagKind;
    auto masha = Pupil(u"Иванова"_qs, u"Маша"_qs, {4, 3});
    masha.practice = Practice(5, 10, 20);
    // Two reasons on one pupil, to show that both are worded and in this order, while the class
    // still counts her once among those to look at.
    masha.practice->flags = {Flag(Kind::NoNewFluent, 3), Flag(Kind::FewRight, 62)};
    auto kolya = Pupil(u"Петров"_qs, u"Коля"_qs, {5, 4});
    kolya.practice = Practice(30, 20, 10, {{7, 8}, {6, 9}});
    kolya.practice->flags = {Flag(Kind::Slipping, 0, {{7, 8}, {6, 9}})};
    auto lyova = Pupil(u"Сидоров"_qs, u"Лёва"_qs, {3, 5});
    lyova.practice = Practice(11, 23, 5);
    // Cleared to agree with the flag below. Last week's 20 minutes stay, so his line still has
    // something to say about the week before.
    lyova.practice->minutesThisWeek = lyova.practice->daysThisWeek = 0;
    lyova.practice->flags = {Flag(Kind::NoPracticeThisWeek)};
    auto sasha = Pupil(u"Смирнов"_qs, u"Саша"_qs, {5});
    sasha.practice = Practice(60, 15, 6);
    auto olya = Pupil(u"Кузнецова"_qs, u"Оля"_qs, {2});
    auto dasha = Pupil(u"Орлова"_qs, u"Даша"_qs, {});
    dasha.practice = Practice(2, 4, 8);
    // Оля, who does not practise, stands second. Коля is thus at index 2 of `pupils` but at index
    // 1 of the pictures, and Лёва is third among the practising lines; the tests index by both
    // orders.
    report::ClassSummary a = Class(u"3А"_qs, {masha, olya, kolya, lyova, sasha}, {dasha});
    // Asked and right for the practised facts, then the same for the others: 199 of 212 is 93.9 %
    // and 383 of 540 is 70.9 %, both rounded up on the page. Writing through `->` relies on
    // Class() having set `practice`.
    a.practice->comparison = {212, 199, 540, 383};  // 94 % and 71 %
    auto vera = Pupil(u"Яковлева"_qs, u"Вера"_qs, {4});
    vera.practice = Practice(40, 0, 0);
    report::ClassSummary b = Class(u"3Б"_qs, {vera});
    // Twelve practised answers fall short of the 20 the page wants on each side, so the 540 others
    // do not help and no percentages are given.
    b.practice->comparison = {12, 11, 540, 400};
    report::Summary summary;
    summary.classes = {a, b};
    // Class() knows only its own runs, so the total over classes is added up here: 8 in 3А and 1
    // in 3Б.
    summary.runCount = a.runCount + b.runCount;
    summary.firstDay = QDate(2026, 10, 5);
    summary.lastDay = QDate(2026, 10, 13);
    return summary;
}

// Returns the path of the page written. The name is fixed, so a second call in the same workspace
// replaces the first page, which must have been read by then. Failures are EXPECTs because ASSERT
// cannot be used in a function that returns a value; `out` closes on return, before the caller
// opens the page.
QString Write(const reporttest::Workspace& space, const report::Summary& summary, const report::PageOptions& options = {},
              const report::Filter& filter = {}) {
    const QString file = space.Path(QStringLiteral("page.html"));
    QFile out(file);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    EXPECT_TRUE(report::WritePage(summary, filter, kMade, out, options));
    return file;
}

// The elements of this class whose data-a and data-b name the fact.
std::vector<Element> Cells(const Element& root) { return ByClass(root, u"g"_qs, u"fact"_qs); }

// The order of the factors matters: 7 × 8 and 8 × 7 are two cells. A missing cell gives a text no
// attribute holds, so a folded table without 2 × 1 cannot be mistaken for an empty attribute.
QString CellAttr(const std::vector<Element>& cells, int a, int b, const char* name) {
    for (const Element& cell : cells)
        if (Attr(cell, "data-a") == QString::number(a) && Attr(cell, "data-b") == QString::number(b))
            return Attr(cell, name);
    return u"(no cell)"_qs;
}

TEST(ReportPracticePage, EachPractisingPupilHasALineWithTheReasonsToLookInWords) {
    reporttest::Workspace space;
    const Element dom = reporttest::DumpDom(Write(space, Fixture()));
    const auto parts = ByClass(dom, u"div"_qs, u"practice"_qs);
    // One part for each class, in the summary's order: parts[0] is 3А. It is an ASSERT because the
    // lines below index into the list.
    ASSERT_EQ(parts.size(), 2u);
    // Beside who needs help, the test's pupils by name, then the one who only practised.
    EXPECT_EQ(Texts(parts[0], u"span"_qs, u"name"_qs),
              (QStringList{u"Иванова Маша"_qs, u"Петров Коля"_qs, u"Сидоров Лёва"_qs, u"Смирнов Саша"_qs, u"Орлова Даша"_qs}));
    EXPECT_EQ(Texts(parts[0], u"li"_qs, u"flag"_qs),
              (QStringList{u"3 занятия подряд без нового выученного примера"_qs, u"на тренировке верно 62 % (меньше 70 %)"_qs,
                           u"забываются: 7 × 8, 6 × 9"_qs, u"на этой неделе занятий не было"_qs}));
    // The total is always 81, and slipping facts are in neither number: Коля's 20 and 30 leave out
    // 7 × 8 and 6 × 9.
    EXPECT_EQ(Texts(parts[0], u"span"_qs, u"standings"_qs),
              (QStringList{u"твёрдо 10, закреплено 5 из 81"_qs, u"твёрдо 20, закреплено 30 из 81"_qs,
                           u"твёрдо 23, закреплено 11 из 81"_qs, u"твёрдо 15, закреплено 60 из 81"_qs,
                           u"твёрдо 4, закреплено 2 из 81"_qs}));
    const QStringList times = Texts(parts[0], u"div"_qs, u"time"_qs);
    ASSERT_EQ(times.size(), 5);
    EXPECT_EQ(times[0], u"на этой неделе 35 мин за 4 дня, на прошлой 20 мин за 2 дня"_qs);
    EXPECT_EQ(times[2], u"на этой неделе занятий не было, на прошлой 20 мин за 2 дня"_qs);
    EXPECT_EQ(Texts(parts[0], u"p"_qs, u"practice-figures"_qs), QStringList{u"Тренируются: 5; стоит посмотреть: 3."_qs});
    // The weeks drawn, each with its figures.
    const auto weeks = ByClass(ByClass(parts[0], u"li"_qs, u"practising"_qs).at(2), u"g"_qs, u"week"_qs);
    // These are Лёва's weeks, the third practising line, and the last of them holds his full 23
    // and 11.
    ASSERT_EQ(weeks.size(), 3u);
    EXPECT_EQ(Attr(weeks[2], "data-monday"), u"2026-10-12"_qs);
    EXPECT_EQ(Attr(weeks[2], "data-fluent"), u"23"_qs);
    EXPECT_EQ(Spaced(Text(weeks[2])), u"неделя с 12.10.2026: твёрдо 23, закреплено 11 из 81"_qs);

    // The one who only practised is in no list of the test.
    for (const QString& tested : Texts(dom, u"td"_qs, u"name"_qs)) EXPECT_NE(tested, u"Орлова Даша"_qs);
    for (const QString& helped : Texts(dom, u"li"_qs, u"needs-help"_qs)) EXPECT_FALSE(helped.contains(u"Орлова"_qs));
    EXPECT_EQ(Texts(parts[0], u"span"_qs, u"only-practice"_qs), QStringList{u"(теста в эти даты нет)"_qs});
    // Nor one who never practised among those practising.
    EXPECT_FALSE(Spaced(Text(parts[0])).contains(u"Кузнецова"_qs));
}

TEST(ReportPracticePage, EachPupilsFactsAreDrawnInTheirStandingsWithTheKey) {
    reporttest::Workspace space;
    const Element dom = reporttest::DumpDom(Write(space, Fixture()));
    const auto pictures = ByClass(dom, u"div"_qs, u"pupil-practice"_qs);
    // Under each practising pupil's own line, the one who only practised too.
    ASSERT_EQ(pictures.size(), 6u);
    const auto sections = ByClass(dom, u"section"_qs, u"pupil"_qs);
    QStringList withPicture;
    // A section without a picture is passed over, which leaves Оля out of the names. value(0)
    // gives an empty name instead of failing where a section has no heading.
    for (const Element& section : sections)
        if (!ByClass(section, u"div"_qs, u"pupil-practice"_qs).empty()) withPicture << Texts(section, u"h3"_qs, {}).value(0);
    EXPECT_EQ(withPicture, (QStringList{u"Иванова Маша"_qs, u"Петров Коля"_qs, u"Сидоров Лёва"_qs, u"Смирнов Саша"_qs,
                                        u"Орлова Даша"_qs, u"Яковлева Вера"_qs}));

    // Коля: 30 retained (1 × 1 to 4 × 3), 20 fluent, 10 learning, then 7 × 8
    // (not studied) and 6 × 9 (learning) slipping.
    const auto cells = Cells(pictures[1]);
    ASSERT_EQ(cells.size(), 81u);
    struct Case {
        int a, b;
        const char* standing;
    };
    // The first and last fact of each range, where a shift by one would show: 4 × 3 is index 29,
    // the last retained, and 4 × 4 is index 30, the first fluent; 6 × 5 and 6 × 6 are 49 and 50, 7
    // × 6 and 7 × 7 are 59 and 60.
    for (const Case& c : {Case{1, 1, "retained"}, Case{4, 3, "retained"}, Case{4, 4, "fluent"}, Case{6, 5, "fluent"},
                          Case{6, 6, "learning"}, Case{7, 6, "learning"}, Case{7, 7, "not-studied"},
                          Case{9, 9, "not-studied"}, Case{7, 8, "slipping"}, Case{6, 9, "slipping"}}) {
        SCOPED_TRACE(testing::Message() << c.a << " × " << c.b);
        EXPECT_EQ(CellAttr(cells, c.a, c.b, "data-standing"), QString::fromLatin1(c.standing));
    }
    // Each cell says its fact and standing in words, for a screen reader and a pointer.
    for (const Element& cell : cells) {
        if (Attr(cell, "data-a") == u"7"_qs && Attr(cell, "data-b") == u"8"_qs) {
            EXPECT_EQ(Spaced(Text(cell)), u"7 × 8: забывается"_qs);
        }
    }
    // The rows and columns 1 to 9.
    const auto svg = reporttest::FindAll(pictures[1], [](const Element& e) { return e[u"tag"_qs].toString() == u"svg"_qs; });
    ASSERT_EQ(svg.size(), 1u);
    // Nine labels for the rows and nine for the columns.
    EXPECT_EQ(Texts(svg[0], u"text"_qs, u"factor"_qs).size(), 18);
    EXPECT_FALSE(Attr(svg[0], "aria-label").isEmpty());
    // The key: each standing's words and how many facts stand so.
    EXPECT_EQ(Texts(pictures[1], u"li"_qs, u"key-standing"_qs),
              (QStringList{u"не изучен 20"_qs, u"учится 9"_qs, u"твёрдо 20"_qs, u"закреплён 30"_qs, u"забывается 2"_qs}));
}

TEST(ReportPracticePage, TheClassPictureCountsThePupilsNotYetFluentInEachFact) {
    reporttest::Workspace space;
    const report::Summary summary = Fixture();
    const auto& notFluent = summary.classes[0].practice->notFluent;
    // Both layouts are checked against the same counts. Each turn writes over page.html, which is
    // safe to do because DumpDom has read the page before the next turn begins.
    for (const bool fold : {false, true}) {
        SCOPED_TRACE(fold ? "folded" : "whole");
        const Element dom = reporttest::DumpDom(Write(space, summary, {{}, fold, {}}));
        const auto parts = ByClass(dom, u"div"_qs, u"not-fluent"_qs);
        ASSERT_EQ(parts.size(), 2u);
        const auto cells = Cells(parts[0]);
        // Folded, the nine squares stand alone and the other 72 facts pair up into 36 cells, which
        // makes 45.
        ASSERT_EQ(cells.size(), fold ? 45u : 81u);
        EXPECT_EQ(Texts(parts[0], u"h4"_qs, {}), QStringList{u"Сколько из 5 тренирующихся ещё не знают пример твёрдо"_qs});
        for (const Element& cell : cells) {
            const int a = Attr(cell, "data-a").toInt(), b = Attr(cell, "data-b").toInt();
            const int here = notFluent[std::size_t(practice::IndexOf({a, b}))];
            const int there = notFluent[std::size_t(practice::IndexOf({b, a}))];
            EXPECT_TRUE(!fold || a <= b) << a << " × " << b;
            // Folded, a cell shows the larger of the two counts and not their sum, which would
            // count a pupil unsure of both orders twice.
            EXPECT_EQ(Attr(cell, "data-count").toInt(), fold ? std::max(here, there) : here) << a << " × " << b;
            EXPECT_EQ(Texts(cell, u"text"_qs, u"count"_qs), QStringList{QString::number(fold ? std::max(here, there) : here)});
        }
        // 1 × 1: retained by all; 9 × 9 studied by none; 7 × 8: Коля's slips, so all five.
        EXPECT_EQ(CellAttr(cells, 1, 1, "data-count"), u"0"_qs);
        // 9 × 9 is index 80: Саша's 60, 15 and 6 reach it as learning, and the other four have not
        // studied it, so it is not fluent for all five.
        EXPECT_EQ(CellAttr(cells, 9, 9, "data-count"), u"5"_qs);
        // The shade is the class of the first rectangle in the cell; at(0) throws if a cell has
        // none, so a missing rectangle fails the test.
        const auto shade = [&](int a, int b) {
            for (const Element& cell : cells)
                if (Attr(cell, "data-a").toInt() == a && Attr(cell, "data-b").toInt() == b)
                    return Attr(ByClass(cell, u"rect"_qs, {}).at(0), "class");
            return QString();
        };
        EXPECT_EQ(shade(1, 1), u"unsure-none"_qs);
        EXPECT_EQ(shade(9, 9), u"unsure-most"_qs);
        // 2 × 1 is only Даша's to learn: folded, 1 × 2 shows the larger count.
        EXPECT_EQ(CellAttr(cells, 1, 2, "data-count"), fold ? u"1"_qs : u"0"_qs);
        // 2 × 1 is index 9, which lies in Даша's learning range of 6 to 13 and within the fluent
        // or retained facts of the other four. Folded, it has no cell of its own and its 1 appears
        // under 1 × 2.
        EXPECT_EQ(CellAttr(cells, 2, 1, "data-count"), fold ? u"(no cell)"_qs : u"1"_qs);
    }
}

TEST(ReportPracticePage, SaysWhetherPracticeShowsInTheTestsOrThatItIsTooSoonToSay) {
    reporttest::Workspace space;
    const Element dom = reporttest::DumpDom(Write(space, Fixture()));
    EXPECT_EQ(Texts(dom, u"p"_qs, u"practice-comparison"_qs),
              (QStringList{u"Помогает ли тренировка: в контрольных после тренировки примеры, выученные на тренировке, решены "
                           u"верно в 94 % случаев (из 212), остальные — в 71 % (из 540)."_qs,
                           u"Помогает ли тренировка, сказать пока нельзя: в контрольных после тренировки примеры, выученные на "
                           u"тренировке, задавались 12 раз, остальные — 540; для сравнения нужно хотя бы по 20."_qs}));
}

TEST(ReportPracticePage, OnePupilsPageAndAClassPageShowThePractice) {
    reporttest::Workspace space;
    report::Summary summary = Fixture();
    summary.classes.resize(1);
    report::ClassSummary& klass = summary.classes[0];
    // The braces copy Коля before the assignment replaces the list he comes from. The class's own
    // practice counts stay those of all five pupils; nothing below reads them.
    klass.pupils = {klass.pupils[2]};  // Петров Коля, as the report chooses him
    klass.practisingOnly.clear();
    report::Filter filter;
    filter.pupil = u"Петров Коля"_qs;
    const Element one = reporttest::DumpDom(Write(space, summary, {}, filter));
    const auto pictures = ByClass(one, u"div"_qs, u"pupil-practice"_qs);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(CellAttr(Cells(pictures[0]), 7, 8, "data-standing"), u"slipping"_qs);
    EXPECT_EQ(Texts(one, u"li"_qs, u"flag"_qs), QStringList{u"забываются: 7 × 8, 6 × 9"_qs});

    const QString file = space.Path(QStringLiteral("class.html"));
    {
        // The inner block closes the file, so that everything is on the disk before the browser
        // reads it.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // The class is chosen by its index: 1 is 3Б, with Вера alone, hence one picture and one
        // comparison below.
        ASSERT_TRUE(report::WriteClassPage(Fixture(), 1, {}, kMade, u"index.html"_qs, out));
    }
    const Element page = reporttest::DumpDom(file);
    EXPECT_EQ(ByClass(page, u"div"_qs, u"pupil-practice"_qs).size(), 1u);
    EXPECT_EQ(ByClass(page, u"p"_qs, u"practice-comparison"_qs).size(), 1u);
}

// Every pupil's section, their picture within it, on one sheet: the name
// heading it and the key under it print together.
TEST(ReportPracticePage, PrintedEachPupilsPictureStaysWholeOnOneSheet) {
    reporttest::Workspace space;
    report::Summary summary = Fixture();
    summary.classes.resize(1);
    report::ClassSummary& klass = summary.classes[0];
    // A copy, because the loop appends to `klass.pupils` and a growing vector may move its
    // elements while they are being read.
    const std::vector<report::PupilSummary> pupils = klass.pupils;
    // Twelve practising pupils more, each of a count of retained facts of their own.
    for (int i = 0; i < 12; ++i) {
        // Goes round the five pupils of the test for their runs. Оля's turn is no exception, since
        // `practice` is replaced whole, which also drops any flags copied along.
        report::PupilSummary pupil = pupils[std::size_t(i % 5)];
        // Twelve letters in a row from А to Л, so each added pupil has a surname of their own to
        // look for on the sheets.
        pupil.surname = u"Ученик"_qs + QChar(u'А' + i);
        // Retained counts of 40 to 51, which none of the first five pupils has (5, 30, 11, 60), so
        // the line with the count points to one pupil only.
        pupil.practice = Practice(40 + i, 2, 0);
        klass.pupils.push_back(pupil);
    }
    const QString html = Write(space, summary), pdf = space.Path(QStringLiteral("page.pdf"));
    ASSERT_TRUE(reporttest::PrintToPdf(html, pdf));
    const QStringList sheets = reporttest::PdfSheets(pdf);
    // The pictures must spread over several sheets for the test to mean anything: on a single
    // sheet every name and key would be together anyway.
    ASSERT_GE(sheets.size(), 4);
    for (int i = 0; i < 12; ++i) {
        const QString name = u"Ученик"_qs + QChar(u'А' + i);
        const QString key = u"Тренировка: твёрдо 2, закреплено "_qs + QString::number(40 + i) + u" из 81"_qs;
        SCOPED_TRACE(key.toStdString());
        QList<int> withKey;
        for (int s = 0; s < sheets.size(); ++s)
            if (Spaced(sheets[s]).contains(key)) withKey << s;
        // Exactly one sheet holds the line; this also guards the index below, which needs at least
        // one.
        ASSERT_EQ(withKey.size(), 1);
        const QString sheet = Spaced(sheets[withKey[0]]);
        EXPECT_TRUE(sheet.contains(name)) << "the heading on the picture's sheet";
        EXPECT_TRUE(sheet.contains(u"закреплён "_qs + QString::number(40 + i))) << "the key under it";
    }
}

// The overview of many classes: how many of each practise, how many to look at.
TEST(ReportPracticePage, TheOverviewCountsEachClassesPractisingAndFlaggedPupils) {
    reporttest::Workspace space;
    report::Summary summary = Fixture();
    // Nobody in 4А practises, so Class() leaves its practice unset and the overview must show 0 in
    // both columns instead of failing.
    report::ClassSummary without = Class(u"4А"_qs, {Pupil(u"Фёдоров"_qs, u"Петя"_qs, {4})});
    summary.classes.push_back(without);
    const QString file = space.Path(QStringLiteral("index.html"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // One page name for each class, in the order of `summary.classes`.
        ASSERT_TRUE(report::WriteOverview(summary, {}, kMade, {u"1.html"_qs, u"2.html"_qs, u"3.html"_qs}, out));
    }
    const Element dom = reporttest::DumpDom(file);
    EXPECT_EQ(Texts(dom, u"th"_qs, {}),
              (QStringList{u"Класс"_qs, u"Учеников"_qs, u"Попыток"_qs, u"Верных ответов"_qs, u"Нужна помощь"_qs,
                           u"Тренируются"_qs, u"Стоит посмотреть тренировку"_qs}));
    EXPECT_EQ(Texts(dom, u"td"_qs, u"practising"_qs), (QStringList{u"5"_qs, u"1"_qs, u"0"_qs}));
    EXPECT_EQ(Texts(dom, u"td"_qs, u"flagged"_qs), (QStringList{u"3"_qs, u"0"_qs, u"0"_qs}));
    EXPECT_EQ(ByClass(dom, u"td"_qs, u"some"_qs).size(), 2u) << "3А's flagged, and its pupil needing help";
}

// A class whose pupils only practised: no test to show, their practice all
// the same; a long list of slipping facts named in part, the rest counted.
TEST(ReportPracticePage, AClassThatOnlyPractisedAndALongListOfSlippingFacts) {
    auto dasha = Pupil(u"Орлова"_qs, u"Даша"_qs, {});
    std::vector<practice::Fact> slipping;
    // Nine facts, one more than the page names: eight are written out and the ninth becomes "и ещё
    // 1".
    for (int b = 1; b <= 9; ++b) slipping.push_back({9, b});
    // 9 × 1 to 9 × 9 are indexes 72 to 80, beyond the 30 facts given a standing, so the totals
    // stay 20 retained and 5 fluent.
    dasha.practice = Practice(20, 5, 5, slipping);
    dasha.practice->flags = {Flag(report::PracticeFlagKind::Slipping, 0, slipping)};
    report::Summary summary;
    summary.classes = {Class(u"2В"_qs, {}, {dasha})};
    reporttest::Workspace space;
    const Element dom = reporttest::DumpDom(Write(space, summary));
    EXPECT_EQ(Texts(dom, u"li"_qs, u"flag"_qs),
              QStringList{u"забываются: 9 × 1, 9 × 2, 9 × 3, 9 × 4, 9 × 5, 9 × 6, 9 × 7, 9 × 8 и ещё 1"_qs});
    EXPECT_EQ(Texts(dom, u"span"_qs, u"name"_qs), QStringList{u"Орлова Даша"_qs});
    EXPECT_EQ(ByClass(dom, u"div"_qs, u"pupil-practice"_qs).size(), 1u);
    EXPECT_EQ(Texts(dom, u"td"_qs, u"name"_qs), QStringList{});
    EXPECT_EQ(Texts(dom, u"p"_qs, u"practice-figures"_qs), QStringList{u"Тренируются: 1; стоит посмотреть: 1."_qs});
}

// A summary without practice: no part, no style of it; the page as before.
TEST(ReportPracticePage, WithoutPracticeThePageHoldsNoneOfIt) {
    report::Summary summary = Fixture();
    // Practice sits in three places: the class's counts, the list of those who only practised, and
    // each pupil. One left behind would be enough to bring it back onto the page.
    for (report::ClassSummary& klass : summary.classes) {
        klass.practice.reset();
        klass.practisingOnly.clear();
        for (report::PupilSummary& pupil : klass.pupils) pupil.practice.reset();
    }
    const QString page = report::Page(summary, {}, kMade);
    // Searched in the whole text of the page, its styles included, so even an unused rule naming
    // practice would fail here.
    for (const char* mark : {"practice", "practising", "standing", "not-fluent", "Тренировка"})
        EXPECT_FALSE(page.contains(QString::fromUtf8(mark))) << mark;
    EXPECT_EQ(page.count(u"<style>"_qs), 1);
    // The same page with practice has a second style block, which shows that the single one above
    // comes from leaving practice out.
    EXPECT_EQ(report::Page(Fixture(), {}, kMade).count(u"<style>"_qs), 2);
    QBuffer overview;
    overview.open(QIODevice::WriteOnly);
    ASSERT_TRUE(report::WriteOverview(summary, {}, kMade, {u"1.html"_qs, u"2.html"_qs}, overview));
    // The start of the word is enough to catch the heading "Тренируются", and "practis" the class
    // of its cells. The buffer holds bytes, so the literal is compared as UTF-8.
    EXPECT_FALSE(overview.data().contains("Тренир"));
    EXPECT_FALSE(overview.data().contains("practis"));
}

}  // namespace
