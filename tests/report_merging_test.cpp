// SPDX-License-Identifier: GPL-3.0-or-later
// The pupils and classes the report makes of the spellings its journals
// hold, read from real SQLite journals: the spellings of one class and one
// pupil as one, with a class list and without; a run that matches no pupil
// of the list kept apart with the pupil it most likely is; the list's
// pupils without a run and its classes nobody took; the pupils who need
// help; each class over time, by day or by week; a run in two journals
// counted once.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <memory>
#include <numeric>
#include <set>
#include <tuple>

#include "report/counting/summary.h"
#include "report/sources/journals.h"
#include "roster/matching.h"
#include "tests/support/report_reference.h"
#include "tests/support/report_test.h"
#include "tests/support/sample_journal.h"

namespace {

using namespace report;
using sample::RunRow;

std::string S(const QString& text) { return text.toStdString(); }

// The grade of a run with this many wrong answers of twenty, and back.
int WrongFor(int grade) { return 5 - grade; }

// A run made at `local` on a computer `offset` minutes ahead of UTC, with
// its first `wrong` answers wrong.
RunRow Typed(const QString& klass, const QString& surname, const QString& firstName, const QDateTime& local, int wrong = 0,
             int offset = 180) {
    static unsigned seed = 0;
    std::vector<int> mistakes(std::size_t(std::max(0, wrong)));
    std::iota(mistakes.begin(), mistakes.end(), 1);
    const QDateTime utc = QDateTime(local.date(), local.time(), Qt::UTC).addSecs(-offset * 60);
    RunRow run = sample::RunWithMistakes(firstName, surname, klass, utc, mistakes, ++seed);
    run.utcOffsetMinutes = offset;
    return run;
}

QDateTime Local(int month, int day, int hour = 10, int minute = 0) {
    return QDateTime(QDate(2026, month, day), QTime(hour, minute), Qt::UTC);
}

// Journals in a folder of their own.
class Journals {
public:
    Source File(const std::vector<RunRow>& runs) {
        const QString path = dir_.filePath(QStringLiteral("journal-%1.sqlite").arg(++count_));
        QString problem;
        EXPECT_TRUE(sample::WriteSqliteJournal(path, runs, &problem)) << S(problem);
        return {Source::Kind::SqliteFile, path};
    }

private:
    QTemporaryDir dir_;
    int count_ = 0;
};

Summary Read(const std::vector<Source>& sources, const Filter& filter = {}, const RosterIndex* list = nullptr) {
    Summary summary;
    const auto failed = ReadSummary(sources, filter, summary, list);
    EXPECT_FALSE(failed) << (failed ? S(failed->line) : std::string());
    return summary;
}

std::unique_ptr<RosterIndex> List(const std::vector<std::array<const char16_t*, 3>>& pupils) {
    std::vector<RosterPupil> listed;
    int line = 0;
    for (const auto& [klass, surname, firstName] : pupils)
        listed.push_back({QString::fromUtf16(klass), QString::fromUtf16(surname), QString::fromUtf16(firstName), ++line});
    return std::make_unique<RosterIndex>(std::move(listed));
}

QString Named(const QString& surname, const QString& firstName) { return surname + u' ' + firstName; }

QStringList Names(const std::vector<PupilSummary>& pupils) {
    QStringList names;
    for (const PupilSummary& pupil : pupils) names << Named(pupil.surname, pupil.firstName);
    return names;
}

// Each class in one line: its pupils, the list's pupils without a run, and
// the runs apart with the pupil each most likely is.
QStringList Outline(const Summary& summary) {
    QStringList lines;
    for (const ClassSummary& klass : summary.classes) {
        QStringList without, apart;
        for (const ListedPupil& pupil : klass.withoutRuns) without << Named(pupil.surname, pupil.firstName);
        for (const PupilSummary& pupil : klass.unmatched)
            apart << Named(pupil.surname, pupil.firstName) +
                         (pupil.likelySurname.isEmpty() && pupil.likelyFirstName.isEmpty()
                              ? QString()
                              : u" ~ "_qs + Named(pupil.likelySurname, pupil.likelyFirstName) + u", "_qs + pupil.likelyClass);
        lines << QStringLiteral("%1 (%2 listed, %3 runs): %4 | without: %5 | apart: %6")
                     .arg(klass.className)
                     .arg(klass.listed)
                     .arg(klass.runCount)
                     .arg(Names(klass.pupils).join(u", "), without.join(u", "), apart.join(u", "));
    }
    return lines;
}

int WrongAnswers(const std::vector<Fact>& facts) {
    int wrong = 0;
    for (const Fact& fact : facts) wrong += fact.count.wrong;
    return wrong;
}

// ---------------------------------------------------------------- spellings

struct Spelt {
    const char16_t* klass;
    const char16_t* surname;
    const char16_t* firstName;
    int wrong;
};

// One class «3Б» and two pupils, typed as pupils type: the class in either
// case, on the Latin layout, with a blank or a hyphen; the names with a
// stray blank, in the other field, with a Latin letter, «е» for «ё».
const std::vector<Spelt> kSpellings = {
    {u"3Б", u"Иванова", u"Маша", 0},  {u"3Б", u"Иванова", u"Маша", 1},  {u"3б", u"Иванова", u"маша ", 2},
    {u"3B", u"Иванова", u"Маша", 0},  {u"3 Б", u"Маша", u"Иванова", 3}, {u"3-Б", u"Иванова", u"Мaша", 1},
    {u"3Б", u"Петрова", u"Алёна", 0}, {u"3Б", u"Петрова", u"Алёна", 2}, {u"3б", u"Петрова", u"Алена", 1},
};

std::vector<RunRow> SpellingRuns() {
    std::vector<RunRow> runs;
    int minute = 0;
    for (const Spelt& s : kSpellings)
        runs.push_back(Typed(QString::fromUtf16(s.klass), QString::fromUtf16(s.surname), QString::fromUtf16(s.firstName),
                             Local(10, 5, 9, minute += 10), s.wrong));
    return runs;
}

struct SpellingCase {
    friend void PrintTo(const SpellingCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    bool withList;
    const char16_t* alyona;  // how the page names her
};

class Spellings : public testing::TestWithParam<SpellingCase> {};

TEST_P(Spellings, OfOneClassAndOnePupilAreOne) {
    Journals journals;
    // The list writes her without «ё»: with a list, the list's spelling is shown.
    const auto list = List({{u"3Б", u"Иванова", u"Маша"}, {u"3Б", u"Петрова", u"Алена"}, {u"3Б", u"Сидоров", u"Олег"}});
    const Summary summary = Read({journals.File(SpellingRuns())}, {}, GetParam().withList ? list.get() : nullptr);
    ASSERT_EQ(summary.classes.size(), 1u) << S(reporttest::Described(summary));
    const ClassSummary& klass = summary.classes[0];
    EXPECT_EQ(klass.className, u"3Б"_qs);
    const QString alyona = Named(u"Петрова"_qs, QString::fromUtf16(GetParam().alyona));
    ASSERT_EQ(Names(klass.pupils), (QStringList{u"Иванова Маша"_qs, alyona})) << S(reporttest::Described(summary));
    EXPECT_TRUE(klass.unmatched.empty());
    // Every spelling's runs and answers are the pupil's and the class's.
    int wrong = 0, wrongOfMasha = 0;
    for (std::size_t i = 0; i < kSpellings.size(); ++i) {
        wrong += kSpellings[i].wrong;
        if (i < 6) wrongOfMasha += kSpellings[i].wrong;
    }
    EXPECT_EQ(summary.runCount, int(kSpellings.size()));
    EXPECT_EQ(klass.runCount, int(kSpellings.size()));
    EXPECT_EQ(klass.right, std::int64_t(20 * kSpellings.size() - std::size_t(wrong)));
    EXPECT_EQ(klass.pupils[0].runs.size(), 6u);
    EXPECT_EQ(klass.pupils[1].runs.size(), 3u);
    EXPECT_EQ(WrongAnswers(klass.pupils[0].wrongFacts), wrongOfMasha);
    EXPECT_EQ(WrongAnswers(klass.pupils[1].wrongFacts), wrong - wrongOfMasha);
    int asked = 0, wrongInTable = 0;
    for (const auto& row : klass.table)
        for (const PairCount& cell : row) {
            asked += cell.asked;
            wrongInTable += cell.wrong;
        }
    EXPECT_EQ(asked, 20 * int(kSpellings.size()));
    EXPECT_EQ(wrongInTable, wrong);

    EXPECT_EQ(summary.withList, GetParam().withList);
    if (GetParam().withList) {
        EXPECT_TRUE(summary.merged.empty());
        EXPECT_EQ(klass.listed, 3);
        ASSERT_EQ(klass.withoutRuns.size(), 1u);
        EXPECT_EQ(Named(klass.withoutRuns[0].surname, klass.withoutRuns[0].firstName), u"Сидоров Олег"_qs);
        return;
    }
    EXPECT_EQ(klass.listed, 0);
    EXPECT_TRUE(klass.withoutRuns.empty());
    // The page names the groups it made, each in the spelling it shows first.
    ASSERT_EQ(summary.merged.size(), 3u) << S(reporttest::Described(summary));
    const MergedSpellings& classGroup = summary.merged[0];
    EXPECT_FALSE(classGroup.pupil);
    EXPECT_EQ(classGroup.shown, u"3Б"_qs);
    EXPECT_EQ(classGroup.spellings.front(), u"3Б"_qs);
    QStringList classSpellings = classGroup.spellings;
    classSpellings.sort();
    QStringList typedClasses{u"3Б"_qs, u"3б"_qs, u"3B"_qs, u"3 Б"_qs, u"3-Б"_qs};
    typedClasses.sort();
    EXPECT_EQ(classSpellings, typedClasses);
    const MergedSpellings& masha = summary.merged[1];
    EXPECT_TRUE(masha.pupil);
    EXPECT_EQ(masha.className, u"3Б"_qs);
    EXPECT_EQ(masha.shown, u"Иванова Маша"_qs);
    EXPECT_EQ(masha.spellings.front(), u"Иванова Маша"_qs);
    for (const QString& spelling : {u"Иванова маша"_qs, u"Маша Иванова"_qs, u"Иванова Мaша"_qs})
        EXPECT_TRUE(masha.spellings.contains(spelling)) << S(spelling);
    EXPECT_EQ(masha.spellings.size(), 4);
    EXPECT_EQ(summary.merged[2].shown, u"Петрова Алёна"_qs);
    EXPECT_EQ(summary.merged[2].spellings, (QStringList{u"Петрова Алёна"_qs, u"Петрова Алена"_qs}));
}

INSTANTIATE_TEST_SUITE_P(Lists, Spellings,
                         testing::Values(SpellingCase{"WithoutAList", false, u"Алёна"},
                                         SpellingCase{"WithAList", true, u"Алена"}),
                         [](const auto& test) { return std::string(test.param.name); });

// ---------------------------------------------------------------- the list

// The class list of 3Б, 3А and 4В, and runs that match it, a run spelt one
// letter off, runs of a class the list lacks, a run outside the dates.
std::unique_ptr<RosterIndex> SchoolList() {
    return List({{u"3Б", u"Иванова", u"Маша"},
                 {u"3Б", u"Петров", u"Иван"},
                 {u"3Б", u"Сидоров", u"Олег"},
                 {u"3А", u"Козлов", u"Глеб"},
                 {u"4В", u"Новикова", u"Вера"}});
}

std::vector<RunRow> SchoolRuns() {
    return {
        Typed(u"3Б"_qs, u"Иванова"_qs, u"Машя"_qs, Local(10, 6), 1),     // one letter off
        Typed(u"3"_qs, u"Иванова"_qs, u"Маша"_qs, Local(10, 6, 11), 0),  // a class the list lacks
        Typed(u"3"_qs, u"Пупкин"_qs, u"Вася"_qs, Local(10, 6, 12), 2),   // and nobody on it
        Typed(u"3б"_qs, u"Петров"_qs, u"Иван"_qs, Local(10, 7), 0),
        Typed(u"3 А"_qs, u"Козлов"_qs, u"Глеб"_qs, Local(10, 1), 3),  // before the dates of most cases
    };
}

struct ListCase {
    friend void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    Filter filter;
    std::vector<const char16_t*> outline;
};

class WithAList : public testing::TestWithParam<ListCase> {};

TEST_P(WithAList, EveryRunIsItsPupilsOrApartAndEveryListedPupilIsSeen) {
    Journals journals;
    const auto list = SchoolList();
    const Summary summary = Read({journals.File(SchoolRuns())}, GetParam().filter, list.get());
    QStringList expected;
    for (const char16_t* line : GetParam().outline) expected << QString::fromUtf16(line);
    EXPECT_EQ(Outline(summary), expected) << S(Outline(summary).join(u'\n'));
    EXPECT_TRUE(summary.withList);
    EXPECT_TRUE(summary.merged.empty());
}

Filter Since(int month, int day) {
    Filter filter;
    filter.since = QDate(2026, month, day);
    return filter;
}

Filter ClassSince(const char16_t* klass, int month, int day) {
    Filter filter = Since(month, day);
    filter.className = QString::fromUtf16(klass);
    return filter;
}

Filter OfPupil(const char16_t* pupil) {
    Filter filter;
    filter.pupil = QString::fromUtf16(pupil);
    return filter;
}

INSTANTIATE_TEST_SUITE_P(
    Choices, WithAList,
    testing::Values(
        ListCase{"Everything",
                 {},
                 {u"3А (1 listed, 1 runs): Козлов Глеб | without:  | apart: ",
                  u"3Б (3 listed, 3 runs): Петров Иван | without: Иванова Маша, Сидоров Олег | apart: Иванова Маша ~ "
                  u"Иванова Маша, 3Б, Иванова Машя ~ Иванова Маша, 3Б",
                  u"4В (1 listed, 0 runs):  | without: Новикова Вера | apart: ",
                  // A class the list lacks after the list's own.
                  u"3 (0 listed, 1 runs):  | without:  | apart: Пупкин Вася"}},
        // Козлов's run is before the dates: he is one of those without a run.
        ListCase{"SinceADay",
                 Since(10, 5),
                 {u"3А (1 listed, 0 runs):  | without: Козлов Глеб | apart: ",
                  u"3Б (3 listed, 3 runs): Петров Иван | without: Иванова Маша, Сидоров Олег | apart: Иванова Маша ~ "
                  u"Иванова Маша, 3Б, Иванова Машя ~ Иванова Маша, 3Б",
                  u"4В (1 listed, 0 runs):  | without: Новикова Вера | apart: ",
                  // A class the list lacks after the list's own.
                  u"3 (0 listed, 1 runs):  | without:  | apart: Пупкин Вася"}},
        ListCase{"AClassNobodyTookOfThoseChosen",
                 ClassSince(u"4 в", 10, 5),
                 {u"4В (1 listed, 0 runs):  | without: Новикова Вера | apart: "}},
        ListCase{"OneClass",
                 ClassSince(u"3б", 10, 5),
                 {u"3Б (3 listed, 2 runs): Петров Иван | without: Иванова Маша, Сидоров Олег | apart: Иванова Машя ~ "
                  u"Иванова Маша, 3Б"}},
        ListCase{"OnePupil", OfPupil(u"Иван Петров"), {u"3Б (3 listed, 1 runs): Петров Иван | without:  | apart: "}}),
    [](const auto& test) { return std::string(test.param.name); });

// Another teacher's class, off the list, stays a class of its own even
// where a name is a letter off a pupil of the list; a class typed without
// its letter goes under the class of the pupil it most likely is.
TEST(WithAListOtherClasses, StayAsTypedAndAClassWithoutItsLetterGoesUnderItsPupils) {
    Journals journals;
    const auto list = SchoolList();
    const Summary summary = Read({journals.File({Typed(u"7В"_qs, u"Петрова"_qs, u"Иван"_qs, Local(10, 6), 0),
                                                 Typed(u"Б"_qs, u"Сидоров"_qs, u"Олеж"_qs, Local(10, 7), 0)})},
                                 {}, list.get());
    const QStringList outline = Outline(summary);
    EXPECT_TRUE(outline.contains(u"7В (0 listed, 1 runs):  | without:  | apart: Петрова Иван ~ Петров Иван, 3Б"_qs))
        << S(outline.join(u'\n'));
    EXPECT_TRUE(outline.contains(u"3Б (3 listed, 1 runs):  | without: Иванова Маша, Петров Иван, Сидоров Олег | apart: "
                                 u"Сидоров Олеж ~ Сидоров Олег, 3Б"_qs))
        << S(outline.join(u'\n'));
}

// The class's totals hold the runs apart too: every run shown under it.
TEST(WithAListTotals, AClassCountsTheRunsShownApartUnderIt) {
    Journals journals;
    const auto list = SchoolList();
    const std::vector<RunRow> runs = SchoolRuns();
    const Summary summary = Read({journals.File(runs)}, {}, list.get());
    const auto klass = std::find_if(summary.classes.begin(), summary.classes.end(),
                                    [](const ClassSummary& c) { return c.className == u"3Б"_qs; });
    ASSERT_NE(klass, summary.classes.end());
    EXPECT_EQ(klass->right, std::int64_t(runs[0].rightCount + runs[1].rightCount + runs[3].rightCount));
    int asked = 0;
    for (const auto& row : klass->table)
        for (const PairCount& cell : row) asked += cell.asked;
    EXPECT_EQ(asked, 60);
    EXPECT_EQ(WrongAnswers(klass->wrongFacts), 1);
    EXPECT_EQ(summary.runCount, 5);
}

// ---------------------------------------------------------------- help

struct HelpCase {
    friend void PrintTo(const HelpCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    std::vector<int> grades;  // by time
    HelpReason help;
};

const std::vector<HelpCase> kHelpCases = {
    {"LatestFailed", {5, 5, 2}, HelpReason::LatestFailed},
    {"OnlyRunFailed", {2}, HelpReason::LatestFailed},
    {"HalfFailedBeforeNow", {2, 2, 3}, HelpReason::ManyFailed},
    {"ThreeOfFourFailed", {2, 2, 2, 4}, HelpReason::ManyFailed},
    {"OneOfThreeFailed", {2, 4, 4}, HelpReason::None},
    {"TwoOfFiveFailed", {2, 3, 2, 3, 3}, HelpReason::None},
    {"FiveFourThreeFalls", {5, 4, 3}, HelpReason::Falling},
    {"FiveThenThreeFalls", {5, 3}, HelpReason::Falling},
    {"DownAndUpAgainFromTheBest", {5, 4, 3, 2, 3}, HelpReason::Falling},
    {"OneStepDownIsNoReason", {5, 5, 4}, HelpReason::None},
    {"FourFourThreeIsOneStep", {4, 4, 3}, HelpReason::None},
    {"FourFourFourDoesNot", {4, 4, 4}, HelpReason::None},
    {"ThreeFourThreeDoesNot", {3, 4, 3}, HelpReason::None},
    {"TheBestOfAllCounts", {3, 5, 4, 3}, HelpReason::Falling},
    {"TwoRunsOneStep", {5, 4}, HelpReason::None},
};

// Each case one pupil's runs, written into the journal latest first: the
// grades are read by time.
TEST(Help, IsReadFromThePupilsGradesByTime) {
    std::vector<RunRow> runs;
    for (std::size_t c = 0; c < kHelpCases.size(); ++c) {
        const std::vector<int>& grades = kHelpCases[c].grades;
        for (std::size_t i = grades.size(); i-- > 0;)
            runs.push_back(Typed(u"3А"_qs, QString::fromLatin1(kHelpCases[c].name), u"Ученик"_qs,
                                 Local(10, 1 + int(i), 9, int(c)), WrongFor(grades[i])));
    }
    // One pupil spelt two ways: the grades fall only when both are counted.
    const std::vector<std::tuple<const char16_t*, int, int>> masha = {{u"Маша", 5, 5}, {u"маша", 6, 4}, {u"Маша", 7, 3}};
    for (const auto& [first, day, grade] : masha)
        runs.push_back(Typed(u"3А"_qs, u"Иванова"_qs, QString::fromUtf16(first), Local(10, day), WrongFor(grade)));
    Journals journals;
    const Summary summary = Read({journals.File(runs)});
    ASSERT_EQ(summary.classes.size(), 1u);
    const std::vector<PupilSummary>& pupils = summary.classes[0].pupils;
    for (const HelpCase& c : kHelpCases) {
        const auto pupil = std::find_if(pupils.begin(), pupils.end(),
                                        [&](const PupilSummary& p) { return p.surname == QString::fromLatin1(c.name); });
        ASSERT_NE(pupil, pupils.end()) << c.name;
        EXPECT_EQ(pupil->help, c.help) << c.name;
        EXPECT_EQ(pupil->Latest().grade, c.grades.back()) << c.name;
    }
    const auto ivanova = std::find_if(pupils.begin(), pupils.end(),
                                      [](const PupilSummary& p) { return p.surname == u"Иванова"_qs; });
    ASSERT_NE(ivanova, pupils.end());
    EXPECT_EQ(ivanova->runs.size(), 3u);
    EXPECT_EQ(ivanova->help, HelpReason::Falling);
}

// What the page lists as typed: the wrong answers of the pupil's latest
// run of all its spellings, by question; a later run without a mistake
// lists none; the same run in two journals once.
TEST(LatestMistakes, AreThoseOfThePupilsLatestRunAsTyped) {
    RunRow older = Typed(u"3А"_qs, u"Иванова"_qs, u"Маша"_qs, Local(10, 5), 3);
    RunRow latest = Typed(u"3А"_qs, u"иванова"_qs, u"маша"_qs, Local(10, 6), 0);
    RunRow petya = Typed(u"3А"_qs, u"Петров"_qs, u"Петя"_qs, Local(10, 5), 0);
    RunRow petyaLatest = Typed(u"3А"_qs, u"Петров"_qs, u"Петя "_qs, Local(10, 7), 0);
    petyaLatest.answers[4].typedText = u"abc"_qs;  // question 5
    petyaLatest.answers[4].typedValue = 0;
    petyaLatest.answers[4].wrong = true;
    petyaLatest.answers[1].typedText = QString();  // question 2, a blank
    petyaLatest.answers[1].typedValue = 0;
    petyaLatest.answers[1].wrong = true;
    petyaLatest.rightCount = 18;
    petyaLatest.grade = sample::GradeFor(18);
    Journals journals;
    const Source first = journals.File({older, latest, petya, petyaLatest});
    const Source again = journals.File({petyaLatest});
    const Summary summary = Read({first, again});
    ASSERT_EQ(summary.classes.size(), 1u);
    const std::vector<PupilSummary>& pupils = summary.classes[0].pupils;
    ASSERT_EQ(pupils.size(), 2u);
    EXPECT_EQ(pupils[0].surname, u"Иванова"_qs);
    EXPECT_TRUE(pupils[0].latestMistakes.empty()) << "her latest run has no mistake";
    ASSERT_EQ(pupils[1].latestMistakes.size(), 2u);
    const TypedMistake& blank = pupils[1].latestMistakes[0];
    const TypedMistake& letters = pupils[1].latestMistakes[1];
    EXPECT_EQ(blank.questionNo, 2);
    EXPECT_EQ(blank.typed, QString());
    EXPECT_EQ(std::pair(blank.factor1, blank.factor2),
              std::pair(petyaLatest.answers[1].factor1, petyaLatest.answers[1].factor2));
    EXPECT_EQ(letters.questionNo, 5);
    EXPECT_EQ(letters.typed, u"abc"_qs);
}

// ---------------------------------------------------------------- over time

struct Made {
    QDateTime local;
    int offset;
    int grade;
};

struct Point {
    QDate from;
    int runs;
    std::int64_t right;
};

struct TrendCase {
    friend void PrintTo(const TrendCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    std::vector<Made> runs;
    QDate since, until;
    bool byDay;
    std::vector<Point> trend;
    QDate firstDay, lastDay;
};

class Trend : public testing::TestWithParam<TrendCase> {};

TEST_P(Trend, BucketsTheClassesRunsByTheirLocalDay) {
    std::vector<RunRow> runs;
    for (const Made& made : GetParam().runs)
        runs.push_back(Typed(u"3А"_qs, u"Иванова"_qs, u"Маша"_qs, made.local, WrongFor(made.grade), made.offset));
    // Another class, on the same days: each class has its own points.
    runs.push_back(Typed(u"4Б"_qs, u"Петров"_qs, u"Иван"_qs, QDateTime(GetParam().firstDay, QTime(12, 0), Qt::UTC)));
    Journals journals;
    Filter filter;
    filter.since = GetParam().since;
    filter.until = GetParam().until;
    const Summary summary = Read({journals.File(runs)}, filter);
    ASSERT_EQ(summary.classes.size(), 2u);
    const ClassSummary& klass = summary.classes[0];
    EXPECT_EQ(klass.trendByDay, GetParam().byDay);
    EXPECT_EQ(summary.classes[1].trendByDay, GetParam().byDay);
    ASSERT_EQ(summary.classes[1].trend.size(), 1u);
    EXPECT_EQ(summary.classes[1].trend[0].runs, 1);
    std::vector<std::tuple<QDate, int, std::int64_t>> points, expected;
    for (const TrendPoint& point : klass.trend) points.emplace_back(point.from, point.runs, point.right);
    for (const Point& point : GetParam().trend) expected.emplace_back(point.from, point.runs, point.right);
    EXPECT_EQ(points, expected);
    // Each point's grades are its runs'.
    for (const TrendPoint& point : klass.trend)
        EXPECT_EQ(std::accumulate(point.grades.begin(), point.grades.end(), 0), point.runs);
    EXPECT_EQ(summary.firstDay, GetParam().firstDay);
    EXPECT_EQ(summary.lastDay, GetParam().lastDay);
}

QDate Day(int month, int day) { return QDate(2026, month, day); }

INSTANTIATE_TEST_SUITE_P(
    Spans, Trend,
    testing::Values(
        // 5 Oct 23:59 and 6 Oct 00:00 in Moscow; 5 Oct 23:30 five hours
        // behind UTC, which is 6 Oct there.
        TrendCase{"DaysAroundMidnight",
                  {{Local(10, 5, 23, 59), 180, 5},
                   {Local(10, 6, 0, 0), 180, 4},
                   {Local(10, 5, 23, 30), -300, 3},
                   {Local(10, 7), 180, 2}},
                  {},
                  {},
                  true,
                  {{Day(10, 5), 2, 20 + 18}, {Day(10, 6), 1, 19}, {Day(10, 7), 1, 17}},
                  Day(10, 5),
                  Day(10, 7)},
        // Sunday 11 Oct late is the week of Monday 5 Oct, Monday 12 Oct
        // just after midnight the next; 22:00 on Sunday five hours behind
        // UTC is Monday in UTC, and still the week before.
        TrendCase{"WeeksFromMonday",
                  {{Local(10, 1), 180, 5},
                   {Local(10, 11, 23, 30), 180, 4},
                   {Local(10, 12, 0, 10), 180, 5},
                   {Local(10, 11, 22, 0), -300, 3},
                   {Local(11, 2), 180, 2}},
                  {},
                  {},
                  false,
                  {{Day(9, 28), 1, 20}, {Day(10, 5), 2, 19 + 18}, {Day(10, 12), 1, 20}, {Day(11, 2), 1, 17}},
                  Day(10, 1),
                  Day(11, 2)},
        TrendCase{"TwentyDaysDayByDay",
                  {{Local(10, 1), 180, 5}, {Local(10, 20), 180, 4}},
                  {},
                  {},
                  true,
                  {{Day(10, 1), 1, 20}, {Day(10, 20), 1, 19}},
                  Day(10, 1),
                  Day(10, 20)},
        TrendCase{"ThreeWeeksWeekByWeek",
                  {{Local(10, 1), 180, 5}, {Local(10, 21), 180, 4}},
                  {},
                  {},
                  false,
                  {{Day(9, 28), 1, 20}, {Day(10, 19), 1, 19}},
                  Day(10, 1),
                  Day(10, 21)},
        // The dates chosen decide, when both ends are.
        TrendCase{"AMonthChosen",
                  {{Local(10, 5), 180, 5}, {Local(10, 6), 180, 3}},
                  Day(10, 1),
                  Day(10, 31),
                  false,
                  {{Day(10, 5), 2, 38}},
                  Day(10, 5),
                  Day(10, 6)},
        TrendCase{"AWeekChosen",
                  {{Local(10, 5), 180, 5}, {Local(10, 6), 180, 3}, {Local(11, 6), 180, 3}},
                  Day(10, 5),
                  Day(10, 11),
                  true,
                  {{Day(10, 5), 1, 20}, {Day(10, 6), 1, 18}},
                  Day(10, 5),
                  Day(10, 6)},
        TrendCase{"OneEndChosen",
                  {{Local(9, 1), 180, 5}, {Local(10, 5), 180, 5}, {Local(10, 6), 180, 3}},
                  Day(10, 1),
                  {},
                  true,
                  {{Day(10, 5), 1, 20}, {Day(10, 6), 1, 18}},
                  Day(10, 5),
                  Day(10, 6)}),
    [](const auto& test) { return std::string(test.param.name); });

// ---------------------------------------------------------------- journals

// A run collected into two journals counts once, whichever spelling of its
// pupil the other runs carry, with and without a list.
TEST(TwoJournals, ARunInBothCountsOnce) {
    const RunRow shared = Typed(u"3Б"_qs, u"Иванова"_qs, u"Маша"_qs, Local(10, 5), 1);
    const RunRow first = Typed(u"3б"_qs, u"Иванова"_qs, u"маша"_qs, Local(10, 6), 2);
    const RunRow second = Typed(u"3B"_qs, u"Маша"_qs, u"Иванова"_qs, Local(10, 7), 0);
    Journals journals;
    const std::vector<Source> sources = {journals.File({shared, first}), journals.File({second, shared})};
    const auto list = List({{u"3Б", u"Иванова", u"Маша"}});
    for (const RosterIndex* withList : std::vector<const RosterIndex*>{nullptr, list.get()}) {
        const Summary summary = Read(sources, {}, withList);
        EXPECT_EQ(summary.runCount, 3);
        ASSERT_EQ(summary.classes.size(), 1u);
        const ClassSummary& klass = summary.classes[0];
        EXPECT_EQ(klass.runCount, 3);
        EXPECT_EQ(klass.right, std::int64_t(shared.rightCount + first.rightCount + second.rightCount));
        ASSERT_EQ(klass.pupils.size(), 1u);
        EXPECT_EQ(klass.pupils[0].runs.size(), 3u);
        EXPECT_EQ(WrongAnswers(klass.pupils[0].wrongFacts), 3);
        int asked = 0;
        for (const auto& row : klass.table)
            for (const PairCount& cell : row) asked += cell.asked;
        EXPECT_EQ(asked, 60);
        ASSERT_EQ(klass.trend.size(), 3u);
        EXPECT_EQ(klass.trend[0].runs + klass.trend[1].runs + klass.trend[2].runs, 3);
    }
}

// Counting the rows one by one gives what the journals' own counting gives,
// with the spellings merged the same way.
TEST(TwoJournals, AsTheRowsOneByOne) {
    std::vector<RunRow> runs = SpellingRuns();
    for (const RunRow& run : SchoolRuns()) runs.push_back(run);
    Journals journals;
    const std::vector<Source> sources = {journals.File(runs), journals.File({runs[1], runs[4], runs[10]})};
    const auto list = SchoolList();
    for (const RosterIndex* withList : std::vector<const RosterIndex*>{nullptr, list.get()}) {
        reporttest::Runs all;
        QString problem;
        ASSERT_TRUE(reporttest::ReadRowByRow(sources, {}, all, &problem)) << problem.toStdString();
        EXPECT_EQ(reporttest::Described(Read(sources, {}, withList)),
                  reporttest::Described(reporttest::Summarise(all, withList)));
    }
}

// A copy of a run altered in another journal (another time and grade
// under the same identifier) is one run everywhere: the first journal's,
// with the journals that disagree named on the page and on its lines in
// both files; the altered grade reaches no file.
TEST(TwoJournals, ACopyThatDiffersIsOneRunNamedAsAConflict) {
    const RunRow original = Typed(u"3А"_qs, u"Иванова"_qs, u"Анна"_qs, Local(10, 5), 0);
    RunRow forged = original;
    forged.finishedUtc = forged.finishedUtc.addSecs(3600);
    forged.grade = 2;
    const RunRow other = Typed(u"3А"_qs, u"Петров"_qs, u"Иван"_qs, Local(10, 6), 1);
    // A copy altered beyond what the program writes is a copy that differs
    // too, not a damaged run of its own.
    const RunRow third = Typed(u"3А"_qs, u"Петров"_qs, u"Иван"_qs, Local(10, 7), 2);
    RunRow beyond = third;
    beyond.grade = 7;
    ASSERT_EQ(original.grade, 5);
    reporttest::Workspace space;
    const QString a = space.Journal(QStringLiteral("a.sqlite"), {original, third});
    const QString b = space.Journal(QStringLiteral("b.sqlite"), {forged, other, beyond});
    const QStringList journals{QStringLiteral("--journal"), a, QStringLiteral("--journal"), b};
    const QString note = u"журналы расходятся: "_qs + a + u", "_qs + b;

    const auto runs = space.Report(journals + QStringList{QStringLiteral("--csv"), QStringLiteral("runs")});
    ASSERT_EQ(runs.exitCode, 0) << runs.err.toStdString();
    const std::vector<QStringList> runLines = reporttest::ReadCsv(runs.out);
    ASSERT_EQ(runLines.size(), 4u);
    EXPECT_EQ(runLines[1].value(7), original.runId);
    EXPECT_EQ(runLines[1].value(6), u"5"_qs);
    EXPECT_EQ(runLines[1].value(4), u"10:00:00"_qs);
    EXPECT_EQ(runLines[1].value(11), note);
    EXPECT_EQ(runLines[2].value(7), other.runId);
    EXPECT_EQ(runLines[2].value(11), QString());
    EXPECT_EQ(runLines[3].value(7), third.runId);
    EXPECT_EQ(runLines[3].value(6), QString::number(third.grade));
    EXPECT_EQ(runLines[3].value(11), note);

    const auto answers = space.Report(journals + QStringList{QStringLiteral("--csv")});
    ASSERT_EQ(answers.exitCode, 0) << answers.err.toStdString();
    const std::vector<QStringList> answerLines = reporttest::ReadCsv(answers.out);
    ASSERT_EQ(answerLines.size(), 1u + 60);
    for (std::size_t i = 1; i < answerLines.size(); ++i) {
        SCOPED_TRACE(i);
        const bool ofTheOriginal = answerLines[i].value(0) == original.runId;
        const bool ofTheThird = answerLines[i].value(0) == third.runId;
        EXPECT_EQ(ofTheOriginal, i <= 20);
        EXPECT_EQ(ofTheThird, i > 40);
        if (ofTheOriginal) {
            EXPECT_EQ(answerLines[i].value(5), u"5"_qs);
        }
        EXPECT_EQ(answerLines[i].value(12), ofTheOriginal || ofTheThird ? note : QString());
    }

    const QString page = space.Path(QStringLiteral("page.html"));
    const auto made = space.Report(journals + QStringList{QStringLiteral("-o"), page});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    const QJsonObject dom = reporttest::DumpDom(page);
    const std::vector<QJsonObject> conflicts = reporttest::ByClass(dom, u"li"_qs, u"conflict"_qs);
    ASSERT_EQ(conflicts.size(), 2u);
    EXPECT_EQ((std::set<QString>{reporttest::Attr(conflicts[0], "data-run"), reporttest::Attr(conflicts[1], "data-run")}),
              (std::set<QString>{original.runId, third.runId}));
    EXPECT_TRUE(reporttest::ByClass(dom, u"li"_qs, u"damaged"_qs).empty());
    const QString said = reporttest::Spaced(reporttest::Text(conflicts[0]));
    EXPECT_TRUE(said.contains(a) && said.contains(b)) << S(said);
    const QStringList madeLine = reporttest::Texts(dom, u"p"_qs, u"made"_qs);
    ASSERT_FALSE(madeLine.isEmpty());
    EXPECT_TRUE(madeLine[0].contains(u"Всего 3 попытки"_qs)) << S(madeLine[0]);
}

}  // namespace
