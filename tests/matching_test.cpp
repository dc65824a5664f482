// SPDX-License-Identifier: GPL-3.0-or-later
// Which spellings of a class or a pupil are one: the keys, the match of a
// run to a pupil of the class list, the most likely pupil of a run that
// matches none, the groups made without a list, and the dates a teacher
// writes.

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "roster/dates.h"
#include "roster/matching.h"

using namespace report;

namespace {

// Gives UTF-8 text for failure messages and traces, so that a failing Cyrillic spelling can be
// read in the log.
std::string S(const QString& text) { return text.toStdString(); }

// The order is class, surname, first name, as in a register. RosterIndex::Match takes the first
// name before the surname, so arguments copied from one call to the other must be swapped.
RosterPupil P(const char16_t* className, const char16_t* surname, const char16_t* firstName) {
    return {QString::fromUtf16(className), QString::fromUtf16(surname), QString::fromUtf16(firstName), 0};
}

TEST(ClassKey, TheSpellingsOfOneClassAreOne) {
    // Keys are compared only with one another and never with a literal, so the form of a key may
    // change as long as the same spellings stay together.
    const QString base = ClassKey(u"3Б");
    for (const char16_t* spelling : {u"3б", u"3B" /* Latin B */, u"3b", u"3 Б", u"3-Б", u"3.Б", u"3 - б", u" 3б  ",
                                     u"3 \"Б\"", u"3«Б»", u"3–Б" /* en dash */})
        EXPECT_EQ(ClassKey(spelling), base) << S(QString::fromUtf16(spelling));
    // Latin letters for the class letters they stand for.
    const std::vector<std::pair<const char16_t*, const char16_t*>> same = {
        {u"3A", u"3А"},    {u"11a", u"11А"}, {u"5V", u"5В"},
        {u"7g", u"7Г"},    {u"2D", u"2Д"},   {u"4E", u"4Е"},
        {u"10 К", u"10к"}, {u"6ё", u"6Е"},   {u"3А класс", u"3 а КЛАСС"},
    };
    for (const auto& [a, b] : same) EXPECT_EQ(ClassKey(a), ClassKey(b)) << S(QString::fromUtf16(a));
    // Pairs that must stay apart. A blank between number and letter is dropped, but one between
    // digits is not: «1 1А» is not 11А. The letter itself counts too: «3» and «3ББ» are both
    // different from «3Б».
    const std::vector<std::pair<const char16_t*, const char16_t*>> apart = {
        {u"3Б", u"3В"}, {u"3Б", u"4Б"}, {u"11А", u"1 1А"}, {u"3Б", u"3ББ"}, {u"1А", u"11А"}, {u"3Б", u"3"},
    };
    for (const auto& [a, b] : apart) EXPECT_NE(ClassKey(a), ClassKey(b)) << S(QString::fromUtf16(a));
}

TEST(NameKey, CaseBlanksYoAndLatinLookAlikesDoNotCount) {
    const QString base = NameKey(u"Маша");
    for (const char16_t* spelling : {u"маша ", u"  МАША", u"Mаша" /* Latin M */, u"Машa" /* Latin a */, u"MAШA"})
        EXPECT_EQ(NameKey(spelling), base) << S(QString::fromUtf16(spelling));
    EXPECT_EQ(NameKey(u"Алёна"), NameKey(u"АЛЕНА"));
    EXPECT_EQ(NameKey(u"Анна  Мария"), NameKey(u" анна мария "));
    // Names and classes read a Latin B differently: here it is «В» by its look, while ClassKey
    // puts «3B» together with «3Б». One letter table for both would break one of the two tests.
    EXPECT_EQ(NameKey(u"Bера"), NameKey(u"Вера")) << "a Latin B is the Cyrillic В it looks like";
    // «Мащa» ends in a Latin a, which is folded, so it is the «щ» alone that keeps it apart. «Маша
    // Б» shows that a second word is part of the key.
    for (const char16_t* other : {u"Миша", u"Маш", u"Маша Б", u"Мащa"})
        EXPECT_NE(NameKey(other), base) << S(QString::fromUtf16(other));
    // «ё» is folded into «е», but «й» must not go the same way into «и», although both are a
    // letter with a mark above it.
    EXPECT_NE(NameKey(u"Йозеф"), NameKey(u"Иозеф")) << "«й» is a letter of its own";
}

TEST(PupilNameKey, EitherOrderAndEitherField) {
    // The key must not depend on which field holds which word: both words in one field and the
    // other left empty give the same key as a field each. A missing word still counts, so «Маша»
    // alone has another key.
    const QString base = PupilNameKey(u"Маша", u"Иванова");
    EXPECT_EQ(PupilNameKey(u"Иванова", u"Маша"), base);
    EXPECT_EQ(PupilNameKey(u"Маша Иванова", u""), base);
    EXPECT_EQ(PupilNameKey(u"", u"иванова  Mаша"), base);
    EXPECT_NE(PupilNameKey(u"Маша", u"Иванов"), base);
    EXPECT_NE(PupilNameKey(u"Маша", u""), base);
}

TEST(EditDistance, CountsLettersOffUpToTheBound) {
    struct Case {
        const char16_t* a;
        const char16_t* b;
        // The largest distance of interest. Anything farther comes back as bound + 1, so a caller
        // can only tell that it is too far, not by how much.
        int bound;
        int distance;
    };
    // «иванова» and «петрова» differ in four letters, yet with a bound of 2 the answer is 3; «абв»
    // against nothing is 2 with a bound of 1. Swapped neighbours cost one, as in «амша», but «кот»
    // and «ток» swap letters that are not neighbours and cost two. «абвгд» to «вгдеж» is two
    // letters dropped in front and two added behind: 4.
    const std::vector<Case> cases = {
        {u"маша", u"маша", 2, 0},
        {u"маша", u"миша", 2, 1},
        {u"маша", u"аша", 2, 1},
        {u"маша", u"машка", 2, 1},
        {u"маша", u"амша", 2, 1} /* neighbours swapped */,
        {u"иванова", u"ивнова", 2, 1},
        {u"иванова", u"иваноав", 2, 1},
        {u"иванова", u"ивонава", 2, 2},
        {u"иванова", u"петрова", 2, 3},
        {u"иванова", u"ив", 2, 3},
        {u"", u"аб", 2, 2},
        {u"абв", u"", 1, 2},
        {u"абвгд", u"вгдеж", 5, 4},
        {u"кот", u"ток", 2, 2},
        {u"иванова маша", u"иванова миша", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(S(QString::fromUtf16(c.a)) + " / " + S(QString::fromUtf16(c.b)));
        EXPECT_EQ(EditDistance(c.a, c.b, c.bound), c.distance);
        // The distance is symmetric, so it does not matter whether the typed or the listed name is
        // passed first.
        EXPECT_EQ(EditDistance(c.b, c.a, c.bound), c.distance) << "both ways";
    }
}

class RosterMatch : public ::testing::Test {
protected:
    // Pupils are known by their position in this list and classes by the order in which they first
    // appear: 3Б is 0, 3А is 1 and 4В is 2. The tests below expect these numbers, so a new pupil
    // belongs at the end. GoogleTest builds the fixture anew for each test, so nothing an index
    // remembers passes from one test to the next.
    RosterIndex index{{
        P(u"3Б", u"Иванова", u"Маша"),     // 0
        P(u"3Б", u"Петров", u"Николай"),   // 1
        P(u"3Б", u"Ёлкина", u"Алёна"),     // 2
        P(u"3А", u"Иванова", u"Маша"),     // 3: her namesake of the other class
        P(u"3А", u"Сидоров", u"Иван"),     // 4
        P(u"4В", u"Кузнецова", u"Ольга"),  // 5
        P(u"4В", u"Кузнецова", u"Олеся"),  // 6
    }};
};

TEST_F(RosterMatch, AClassAppearsOnceInItsFirstSpelling) {
    // The order is that of first appearance and not of the alphabet: 3Б stands before 3А because
    // its pupils come first in the list.
    EXPECT_EQ(index.Classes(), (std::vector<QString>{QStringLiteral(u"3Б"), QStringLiteral(u"3А"), QStringLiteral(u"4В")}));
    EXPECT_EQ(index.PupilsOf(0), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(index.FindClass(u"3 b"), 0);
    EXPECT_EQ(index.FindClass(u"3A"), 1);
    EXPECT_EQ(index.FindClass(u"5А"), -1);
}

TEST_F(RosterMatch, RunsMatchTheirPupil) {
    struct Case {
        const char16_t* className;
        const char16_t* firstName;
        const char16_t* surname;
        PupilMatch::Kind kind;
        int pupil;
        int distance;
        // The class the run was typed for, as a position in Classes(), or -1 when it is not on the
        // list. It is not the class of the pupil found: «Иван Сидоров» typed under 3Б gives pupil
        // 4 of 3А, while this stays 0.
        int listClass;
    };
    using K = PupilMatch::Kind;
    // Near with a distance of 0 means that the name fits but the class does not, as for «Иван
    // Сидоров» under 3Б. «Петро Никалай» is pupil 1 with the fields swapped, one letter missing
    // and one wrong, hence 2. «Олеса» is one letter from «Олеся» but two from «Ольга», so pupil 6
    // wins over pupil 5.
    const std::vector<Case> cases = {
        {u"3Б", u"Маша", u"Иванова", K::Exact, 0, 0, 0},
        {u"3b", u"маша ", u"ИВАНОВА", K::Exact, 0, 0, 0},
        {u"3-Б", u"Mаша", u"Иванова", K::Exact, 0, 0, 0},
        {u"3 Б", u"Иванова", u"Маша", K::Exact, 0, 0, 0} /* swapped */,
        {u"3Б", u"Иванова Маша", u"", K::Exact, 0, 0, 0} /* one field */,
        {u"3A", u"Маша", u"Иванова", K::Exact, 3, 0, 1} /* the namesake of 3А */,
        {u"3Б", u"Алена", u"Елкина", K::Exact, 2, 0, 0},
        {u"3Б", u"Миша", u"Иванова", K::None, -1, 0, 0} /* one letter off, but Михаил is not Мария */,
        {u"3Б", u"Мвша", u"Иванова", K::Near, 0, 1, 0} /* one letter off, no other name */,
        {u"3Б", u"Николай", u"Петрв", K::Near, 1, 1, 0},
        {u"3Б", u"Петро", u"Никалай", K::Near, 1, 2, 0} /* two off, swapped */,
        {u"3Б", u"Николай", u"Сидоров", K::None, -1, 0, 0} /* far off */,
        {u"3Б", u"Иван", u"Сидоров", K::Near, 4, 0, 0} /* the wrong class typed */,
        {u"5Г", u"Иван", u"Сидоров", K::Near, 4, 0, -1} /* a class not on the list: any class */,
        {u"4В", u"Олеса", u"Кузнецова", K::Near, 6, 1, 2},
        {u"4В", u"Ольга", u"Кузнецова", K::Exact, 5, 0, 2},
        {u"3А", u"Ян", u"Ли", K::None, -1, 0, 1},
    };
    // The index lives through both passes, so the second asks for the very same spellings again
    // and must get the same answers from what was stored in the first.
    for (int pass = 0; pass < 2; ++pass)  // the second from what the index remembers
        for (const Case& c : cases) {
            SCOPED_TRACE(S(QStringLiteral("%1 / %2 / %3")
                               .arg(QString::fromUtf16(c.className), QString::fromUtf16(c.firstName),
                                    QString::fromUtf16(c.surname))));
            const PupilMatch match = index.Match(QString::fromUtf16(c.className), QString::fromUtf16(c.firstName),
                                                 QString::fromUtf16(c.surname));
            EXPECT_EQ(match.kind, c.kind);
            EXPECT_EQ(match.pupil, c.pupil);
            // The distance is compared for near matches alone; the 0 in the other rows is a filler
            // and not an expectation.
            if (c.kind == K::Near) {
                EXPECT_EQ(match.distance, c.distance);
            }
            EXPECT_EQ(match.listClass, c.listClass);
        }
}

// What a teacher who names a pupil is offered when nobody is called so.
TEST_F(RosterMatch, TheNearPupilsOfANameNearestFirst) {
    struct Case {
        const char16_t* className;
        const char16_t* name;                   // as typed after --forget, either order
        std::vector<std::pair<int, int>> near;  // pupil, distance
    };
    // Distances are counted after everyday names are resolved: «Оля Кузнецова» is pupil 5 at 0,
    // and «Оля Кузнецов» is at 1 for the missing letter of the surname only. Pupils equally near
    // come in list order, as 0 and 3 do for the unlisted class 9Я.
    const std::vector<Case> cases = {
        {u"4В", u"Ольга Кузнецова", {{5, 0}}} /* Олеся is three letters off */,
        {u"4b", u"Кузнецова Олеся", {{6, 0}}},
        {u"4В", u"Олеса Кузнецова", {{6, 1}, {5, 2}}},
        {u"4В", u"Оля Кузнецова", {{5, 0}}} /* Ольга's everyday name */,
        {u"4В", u"Оля Кузнецов", {{5, 1}}},
        {u"3Б", u"Маша Иванова", {{0, 0}}} /* not her namesake of 3А */,
        {u"9Я", u"Маша Иванова", {{0, 0}, {3, 0}}} /* a class not on the list: all */,
        {u"3Б", u"Ян", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(S(QString::fromUtf16(c.className) + u' ' + QString::fromUtf16(c.name)));
        std::vector<std::pair<int, int>> near;
        // The whole name goes into the first field and the surname stays empty, since the text
        // typed by the teacher is not split. This works in either word order.
        for (const RosterIndex::Near& n :
             index.NearPupils(QString::fromUtf16(c.className), QString::fromUtf16(c.name), QString()))
            near.emplace_back(n.pupil, n.distance);
        EXPECT_EQ(near, c.near);
    }
}

TEST_F(RosterMatch, PupilsWithoutRunsAreThoseNoRunNamed) {
    // One entry for each run: the pupil it was matched to, or -1 for nobody. Pupil 0 has two runs
    // and counts once. Of class 0 (pupils 0, 1, 2) the runs name 0 and 2, which leaves 1; with no
    // runs at all the whole class is left.
    const std::vector<int> matched = {0, 0, -1, 3, 6, 2};
    EXPECT_EQ(PupilsWithoutRuns(index, 0, matched), (std::vector<int>{1}));
    EXPECT_EQ(PupilsWithoutRuns(index, 1, matched), (std::vector<int>{4}));
    EXPECT_EQ(PupilsWithoutRuns(index, 2, matched), (std::vector<int>{5}));
    EXPECT_EQ(PupilsWithoutRuns(index, 2, {}), (std::vector<int>{5, 6}));
}

TEST(SpellingGroups, AGroupIsShownInItsMostFrequentSpellingWhateverTheOrder) {
    struct Added {
        const char16_t* spelling;
        int runs;
    };
    struct Case {
        const char* label;
        std::vector<Added> added;
        const char16_t* shown;
    };
    // In the third case both spellings have two runs and are equally tidy, so «3 Б» wins because a
    // blank comes before «Б» in code points. In the last, «3б» is added twice and its 2 + 2 runs
    // beat the 3 of «3Б», though neither add would do so alone.
    const std::vector<Case> cases = {
        {"the most frequent", {{u"3б", 5}, {u"3Б", 2}, {u"3B", 1}}, u"3б"},
        {"a tie goes to the tidiest", {{u"3б", 1}, {u"3B", 1}, {u"3Б", 1}, {u"3 Б ", 1}}, u"3Б"},
        {"a tie of tidy spellings goes to the first in code points", {{u"3 Б", 2}, {u"3Б", 2}}, u"3 Б"},
        {"runs add up over adds", {{u"3б", 2}, {u"3Б", 3}, {u"3б", 2}}, u"3б"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // QStringView compares the text; comparing the bare pointers would order by address. The
        // runs settle equal spellings, so the order is complete. The sort and next_permutation
        // must share this comparison, and the sort must come first, or some orders would be left
        // out.
        const auto less = [](const Added& a, const Added& b) {
            return QStringView(a.spelling) < QStringView(b.spelling) ||
                   (QStringView(a.spelling) == QStringView(b.spelling) && a.runs < b.runs);
        };
        std::vector<Added> order = c.added;
        std::sort(order.begin(), order.end(), less);
        do {
            // A new set of groups for each order, otherwise the runs of earlier orders would be
            // added in. Four different entries give 24 orders; the last case holds two equal ones
            // and gives 3.
            SpellingGroups groups(ClassKey);
            for (const Added& a : order) groups.Add(QString::fromUtf16(a.spelling), a.runs);
            // Every spelling of the group must lead to the one shown, not just the winner itself.
            for (const Added& a : order)
                EXPECT_EQ(S(groups.Shown(QString::fromUtf16(a.spelling))), S(QString::fromUtf16(c.shown)));
        } while (std::next_permutation(order.begin(), order.end(), less));
    }
}

TEST(SpellingGroups, ThePageLearnsWhichGroupsWereMade) {
    SpellingGroups classes(ClassKey);
    classes.Add(QStringLiteral(u"3б"), 1);
    classes.Add(QStringLiteral(u"3B"), 1);
    classes.Add(QStringLiteral(u"3Б"), 4);
    classes.Add(QStringLiteral(u"4А"), 7);
    classes.Add(QStringLiteral(u"2 a"), 1);
    classes.Add(QStringLiteral(u"2А"), 1);
    const std::vector<SpellingGroups::Group> merged = classes.Merged();
    // Only groups with more than one spelling count as merged, so 4А is missing in spite of its
    // seven runs. 2А comes before 3Б although it was added later.
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[0].shown, QStringLiteral(u"2А"));
    EXPECT_EQ(merged[0].spellings, (std::vector<QString>{QStringLiteral(u"2А"), QStringLiteral(u"2 a")}));
    EXPECT_EQ(merged[1].shown, QStringLiteral(u"3Б"));
    // The spelling shown comes first. The other two have one run each and stand in code point
    // order, the Latin B before the Cyrillic «б».
    EXPECT_EQ(merged[1].spellings, (std::vector<QString>{QStringLiteral(u"3Б"), QStringLiteral(u"3B"), QStringLiteral(u"3б")}));
    // The runs of all three spellings together: 1 + 1 + 4.
    EXPECT_EQ(merged[1].runs, 6);
    EXPECT_EQ(classes.Shown(QStringLiteral(u"4А")), QStringLiteral(u"4А"));
    EXPECT_EQ(classes.Shown(QStringLiteral(u"9Я")), QStringLiteral(u"9Я")) << "never added";

    SpellingGroups pupils(PupilSpellingKey);
    // A group takes one string for a spelling, so PupilSpelling joins the two fields and
    // SplitPupilSpelling takes them apart again. Both must agree on the joined form.
    pupils.Add(PupilSpelling(QStringLiteral(u"Маша"), QStringLiteral(u"Иванова")), 3);
    pupils.Add(PupilSpelling(QStringLiteral(u"Иванова"), QStringLiteral(u"Mаша")), 1);
    pupils.Add(PupilSpelling(QStringLiteral(u"маша иванова"), QString()), 1);
    pupils.Add(PupilSpelling(QStringLiteral(u"Миша"), QStringLiteral(u"Иванов")), 1);
    QString first, surname;
    // The question has both words in the first field, but the answer is the spelling with three
    // runs, so first name and surname come back in fields of their own.
    SplitPupilSpelling(pupils.Shown(PupilSpelling(QStringLiteral(u"маша иванова"), QString())), first, surname);
    EXPECT_EQ(first, QStringLiteral(u"Маша"));
    EXPECT_EQ(surname, QStringLiteral(u"Иванова"));
    // «Миша Иванов» has a key of his own and a single spelling, so he makes no merged group.
    ASSERT_EQ(pupils.Merged().size(), 1u);
    EXPECT_EQ(pupils.Merged()[0].spellings.size(), 3u);
}

TEST(ParseDate, BothFormsATeacherWrites) {
    struct Case {
        const char* text;
        QDate date;
    };
    // The dotted form may leave out leading zeros, the form with dashes may not: «1.9.2026» is
    // read and «2026-9-1» is refused. The year needs four digits. A day that does not exist gives
    // the null date and does not roll over: 29 February is read for 2028, a leap year, and refused
    // for 2027.
    const std::vector<Case> cases = {
        {"2026-09-01", QDate(2026, 9, 1)},
        {"01.09.2026", QDate(2026, 9, 1)},
        {"1.9.2026", QDate(2026, 9, 1)},
        {" 31.12.2026 ", QDate(2026, 12, 31)},
        {"2028-02-29", QDate(2028, 2, 29)},
        {"29.02.2027", QDate()},
        {"2026-13-01", QDate()},
        {"32.01.2026", QDate()},
        {"01.09.26", QDate()},
        {"2026/09/01", QDate()},
        {"01-09-2026", QDate()},
        {"2026-9-1", QDate()},
        {"", QDate()},
        {"вчера", QDate()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseDate(QString::fromUtf8(c.text)), c.date);
    }
}

// Code built for the sanitizers, without optimisation, runs many times slower.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_UNDEFINED__)
constexpr double kSlowdown = 10;
#else
// Multiplies the time limit of the cost test below: 20 s in an ordinary build, 200 s under the
// sanitizers.
constexpr double kSlowdown = 1;
#endif

// The report over a school's year: 100,000 runs against a list of 1,000
// pupils, spelled as pupils type.  Each run is matched; the bound is far
// above what it takes, to catch a cost per run that grows with the list.
TEST(RosterMatchCost, AHundredThousandRunsAgainstAThousandPupils) {
    // The adjoining literals become one string that is cut at blanks, so each line but the last
    // must end in a blank; without it the last name of one line and the first of the next would
    // become one.
    const QStringList surnames =
        QStringLiteral(
            u"Иванов Петров Сидоров Кузнецов Смирнов Попов Васильев Соколов Михайлов Новиков Фёдоров Морозов Волков "
            u"Алексеев Лебедев Семёнов Егоров Павлов Козлов Степанов Николаев Орлов Андреев Макаров Никитин Захаров "
            u"Зайцев Соловьёв Борисов Яковлев Григорьев Романов Воробьёв Сергеев Кузьмин Фролов Александров Дмитриев")
            .split(u' ');
    const QStringList firstNames = QStringLiteral(u"Маша Аня Оля Катя Лена Вера Ира Света Юля Даша Полина Алёна "
                                                  u"Софья Ева Алиса Дарья Ксения Варвара Милана Таисия")
                                       .split(u' ');
    std::vector<RosterPupil> pupils;
    // Forty classes of 25 pupils: class 0 is 1А and class 39 is 1 + 39 / 4 = 10 with letter 39 % 4
    // = 3, so 10Г. The 25 surnames of a class are neighbours in a list of 38 and therefore all
    // different, so an exact match cannot become ambiguous between namesakes.
    for (int c = 0; c < 40; ++c)
        for (int p = 0; p < 25; ++p)
            pupils.push_back({QStringLiteral(u"%1%2").arg(1 + c / 4).arg(QString(QChar(u"АБВГ"[c % 4]))),
                              surnames[(c * 7 + p) % surnames.size()] + u'а', firstNames[(c + p * 3) % firstNames.size()], 0});
    const RosterIndex index(pupils);

    // The fixed seed and the plain remainders give the same runs each time, as the standard lays
    // down the sequence of mt19937. An added or reordered draw changes every run after it, and
    // with them the counts checked at the end.
    std::mt19937 random(20260901);
    int exact = 0, near = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int run = 0; run < 100000; ++run) {
        const int pupil = int(random() % pupils.size());
        QString className = pupils[std::size_t(pupil)].className;
        QString first = pupils[std::size_t(pupil)].firstName;
        QString surname = pupils[std::size_t(pupil)].surname;
        // Spellings that must still match exactly: a small class letter, a blank before it («10
        // Г»), swapped fields, or a first name in capitals with a blank behind it. Values 4 and 5
        // leave the run as it is in the list.
        switch (random() % 6) {
        case 0: className = className.toLower(); break;
        case 1: className.insert(className.size() - 1, u' '); break;
        case 2: std::swap(first, surname); break;
        case 3: first = first.toUpper() + u' '; break;
        default: break;
        }
        const bool typo = random() % 5 == 0;
        // The place is never the first letter, and «ъ» occurs in none of the names above, so a
        // typo always changes something. After a swap this field holds the first name; the
        // shortest has three letters, so the divisor is never zero.
        if (typo) surname[1 + qsizetype(random() % std::uint32_t(surname.size() - 1))] = u'ъ';
        // The digits make almost every such spelling new, so the index has to search for it. They
        // also put it out of reach: for run 12345 the five digits and the «ъ» are six letters off.
        // Near matches therefore come mainly from the other half of the typos.
        if (typo && random() % 2) surname += QString::number(run);  // a spelling of its own: nothing remembered
        const PupilMatch match = index.Match(className, first, surname);
        if (!typo) {
            // ASSERT ends the test at the first wrong match, where EXPECT could report up to
            // 100,000 of them.
            ASSERT_EQ(match.kind, PupilMatch::Kind::Exact);
            // A pupil of the right name in another class would be wrong, so the class of the pupil
            // found is compared with the one typed, by key because the typed one may be respelled.
            ASSERT_TRUE(ClassKey(index.Pupils()[std::size_t(match.pupil)].className) == ClassKey(className));
            ++exact;
        } else if (match.kind == PupilMatch::Kind::Near) {
            ++near;
        }
    }
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // About four runs in five have no typo, some 80,000, so both bounds leave room. They make sure
    // that the time was measured on a real mixture of exact and near matches.
    EXPECT_GT(exact, 70000);
    EXPECT_GT(near, 5000);
    // Comes to 0.2 ms a run without the sanitizers, the making of the spellings included.
    EXPECT_LT(seconds, 20.0 * kSlowdown) << "matching 100,000 runs took " << seconds << " s";
    std::printf("matched 100,000 runs against 1,000 pupils in %.3f s\n", seconds);
}

// How far a typed name may be from a pupil's and still be taken for him,
// at the edges: the whole typed name, both fields and the blank between
// them, up to 3 letters must be his exactly, 4 to 7 may be one letter off,
// 8 and more two; never one letter more.
TEST(NearMatch, TheDistanceAllowedGrowsWithTheLengthOfTheTypedNameAndStopsThere) {
    // One pupil in each class, with the shortest of names, so that the blank and every single
    // letter bring the typed name to the exact edge of a step.
    const RosterIndex index{{P(u"2А", u"Ю", u"Ян"), P(u"2Б", u"Котов", u"Ян")}};
    struct Case {
        const char16_t* className;
        const char16_t* firstName;
        const char16_t* surname;
        int pupil;  // -1: nobody's likely pupil
        int distance;
    };
    // It is the length typed that counts, not that of the pupil's name: «Ян Котов» has 8
    // characters, but «Ян Кутв» has 7 and is refused at two letters off, while «Ян Кутав» has 8
    // and passes with the same two. Likewise «Я Ю» has 3 and may not miss one, «Ян Е» has 4 and
    // may.
    const std::vector<Case> cases = {
        {u"2А", u"Я", u"Ю", -1, 0} /* 3 letters, one off */, {u"2А", u"Ян", u"Е", 0, 1} /* 4, one off */,
        {u"2А", u"Ом", u"Ю", -1, 0} /* 4, two off */,        {u"2Б", u"Ян", u"Котв", 1, 1} /* 7, one off */,
        {u"2Б", u"Ян", u"Кутв", -1, 0} /* 7, two off */,     {u"2Б", u"Ян", u"Кутав", 1, 2} /* 8, two off */,
        {u"2Б", u"Ян", u"Кутаф", -1, 0} /* 8, three off */,
    };
    for (const Case& c : cases) {
        const QString first = QString::fromUtf16(c.firstName), surname = QString::fromUtf16(c.surname);
        SCOPED_TRACE(S(first + u' ' + surname));
        const PupilMatch match = index.Match(QString::fromUtf16(c.className), first, surname);
        EXPECT_EQ(match.pupil, c.pupil);
        EXPECT_EQ(match.kind, c.pupil < 0 ? PupilMatch::Kind::None : PupilMatch::Kind::Near);
        if (c.pupil >= 0) {
            EXPECT_EQ(match.distance, c.distance);
        }
        // A teacher naming the pupil so is offered the same.
        std::vector<int> offered;
        // Match and NearPupils must keep the same limit, or a teacher would be offered a pupil to
        // whom the runs are not matched, or the other way round.
        for (const RosterIndex::Near& near : index.NearPupils(QString::fromUtf16(c.className), first, surname))
            offered.push_back(near.pupil);
        EXPECT_EQ(offered, c.pupil < 0 ? std::vector<int>{} : std::vector<int>{c.pupil});
    }
}

}  // namespace

namespace {

// The installed table of given names, as the programs read it.
const GivenNames& Table() { return GivenNames::Standard(); }

// The same order as P, but from QString, since the names taken from the table are not literals.
RosterPupil Q(const QString& className, const QString& surname, const QString& firstName) {
    return {className, surname, firstName, 0};
}

}  // namespace

TEST(GivenNamesFile, HoldsTheCommonNamesOfBoysAndGirls) {
    // Stops here when the table is short, because all the checks that follow would then fail for
    // this one reason.
    ASSERT_GE(Table().Names().size(), std::size_t(100)) << "the file beside the program was not read";
    for (const char16_t* name : {u"Мария", u"Дмитрий", u"Пётр", u"Александр", u"Александра", u"Екатерина", u"Иван"})
        EXPECT_FALSE(Table().Meanings(name).empty()) << S(QString::fromUtf16(name));
    const std::vector<std::pair<const char16_t*, const char16_t*>> forms = {
        {u"Маша", u"Мария"}, {u"Машенька", u"Мария"}, {u"Машуля", u"Мария"}, {u"Дима", u"Дмитрий"},
        {u"Петя", u"Пётр"},  {u"Катя", u"Екатерина"}, {u"Ваня", u"Иван"},    {u"ПЕТЯ", u"Петр"},
    };
    // Canonical returns a key and not a spelling, so the expected name goes through NameKey as
    // well. That is why «ПЕТЯ» may be listed with «Петр», without the «ё».
    for (const auto& [form, name] : forms) EXPECT_EQ(Table().Canonical(form), NameKey(name)) << S(QString::fromUtf16(form));
    EXPECT_EQ(Table().Meanings(u"Саша").size(), std::size_t(2)) << "Александр and Александра";
}

// Every form of the file reaches its own name, and no other name's pupil:
// «Саша» never becomes Сергей, «Даша» never Маша's Мария.
TEST(GivenNamesFile, EveryFormReachesItsOwnNameAndNoOther) {
    const GivenNames& table = Table();
    // The names themselves are in it too, each with its own line, so full names are tried against
    // one another just as the everyday forms are.
    std::vector<std::pair<QString, int>> forms;  // the form, the line it is on
    for (int name = 0; name < int(table.Names().size()); ++name) {
        forms.emplace_back(table.Names()[std::size_t(name)], name);
        for (const QString& form : table.FormsOf(name)) forms.emplace_back(form, name);
    }
    for (int name = 0; name < int(table.Names().size()); ++name) {
        // A list of a single pupil, so the answer depends on the given name alone and no other
        // pupil can take the match.
        const RosterIndex index({Q(u"3А"_qs, u"Петров"_qs, table.Names()[std::size_t(name)])});
        for (const auto& [form, of] : forms) {
            const std::vector<int>& meant = table.Meanings(form);
            // A form may stand on several lines: «Саша» met on the line of Александр is right for
            // Александра as well. Comparing the line alone would call that match wrong.
            const bool its = of == name || std::find(meant.begin(), meant.end(), name) != meant.end();
            for (const auto& [first, surname] : {std::pair(form, u"Петров"_qs), std::pair(u"Петров"_qs, form)}) {
                const PupilMatch match = index.Match(u"3А"_qs, first, surname);
                if (its) {
                    EXPECT_EQ(match.kind, PupilMatch::Kind::Exact) << S(form + u" → "_qs + table.Names()[std::size_t(name)]);
                } else {
                    // None, and not Near, even where two names are a letter apart, such as «Маша»
                    // and «Миша»: a name known to the table is taken as meant and not as a slip of
                    // the keyboard.
                    EXPECT_EQ(match.kind, PupilMatch::Kind::None) << S(form + u" ↛ "_qs + table.Names()[std::size_t(name)]);
                }
            }
        }
    }
}

TEST(GivenNamesFile, AnAdministratorsFileAddsNamesAndForms) {
    GivenNames names;
    names.AddText(u"# the school's own\nМария Маша\n"_qs);
    // A second line for «Мария» adds to the first and does not replace it: two names remain, and
    // both «Маша» and «Маняша» lead to her. Forms may be set apart by blanks or by commas, and the
    // line with «#» adds no name.
    names.AddText(u"Мария, Маняша\nЯрополк Ярик\n"_qs);
    EXPECT_EQ(names.Names().size(), std::size_t(2));
    EXPECT_EQ(names.Canonical(u"маняша"), NameKey(u"Мария"));
    EXPECT_EQ(names.Canonical(u"Маша"), NameKey(u"Мария"));
    EXPECT_EQ(names.Canonical(u"Ярик"), NameKey(u"Ярополк"));
    // A name the table does not know stands for itself, so callers can compare canonical names
    // without asking first whether they are listed.
    EXPECT_EQ(names.Canonical(u"Дима"), NameKey(u"Дима")) << "no line of it";
}

// A register's names against the ones children type.
TEST(RosterByGivenNames, EverydayFormsBlankFirstNamesAndSharedForms) {
    const RosterIndex index({
        Q(u"3Б"_qs, u"Иванова"_qs, u"Мария"_qs),     // 0
        Q(u"3Б"_qs, u"Кузнецов"_qs, u"Дмитрий"_qs),  // 1
        Q(u"3Б"_qs, u"Петров"_qs, u"Пётр"_qs),       // 2
        Q(u"3Б"_qs, u"Васильев"_qs, u"Николай"_qs),  // 3
        Q(u"3Б"_qs, u"Ким"_qs, u"Александр"_qs),     // 4
        Q(u"3Б"_qs, u"Ким"_qs, u"Александра"_qs),    // 5
        Q(u"3Б"_qs, u"Смирнов"_qs, u"Олег"_qs),      // 6
        Q(u"3Б"_qs, u"Смирнова"_qs, u"Ольга"_qs),    // 7
        Q(u"3Б"_qs, u"Смирнов"_qs, u"Игорь"_qs),     // 8
    });
    using K = PupilMatch::Kind;
    struct Case {
        const char16_t* firstName;
        const char16_t* surname;
        K kind;
        std::vector<int> pupils;  // the one matched, or the candidates
        // True when the surname alone decided, the first name being left empty. It is true for an
        // ambiguous surname too.
        bool bySurname;
    };
    // «Смирнов» without a first name fits pupils 6 and 8 but not 7, whose surname is Смирнова.
    // «Саша Ким» fits both 4 and 5, while the full «Александра» picks 5 although «Александр» is
    // one letter off. «Маша Иваного» is near by the two wrong letters of the surname alone, as
    // «Маша» costs nothing for Мария.
    const std::vector<Case> cases = {
        {u"Маша", u"Иванова", K::Exact, {0}, false},   {u"Иванова", u"Машенька", K::Exact, {0}, false},
        {u"Дима", u"Кузнецов", K::Exact, {1}, false},  {u"Кузнецов", u"Дима", K::Exact, {1}, false},
        {u"Петя", u"Петров", K::Exact, {2}, false},    {u"петя", u"ПЕТРОВ", K::Exact, {2}, false},
        {u"", u"Васильев", K::Exact, {3}, true},       {u"Васильев", u"", K::Exact, {3}, true},
        {u"", u"Смирнов", K::Ambiguous, {6, 8}, true}, {u"Саша", u"Ким", K::Ambiguous, {4, 5}, false},
        {u"Александра", u"Ким", K::Exact, {5}, false}, {u"Шура", u"Ким", K::Ambiguous, {4, 5}, false},
        {u"Маша", u"Иваного", K::Near, {0}, false},    {u"Даша", u"Иванова", K::None, {}, false},
        {u"Оля", u"Смирнова", K::Exact, {7}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(S(QString::fromUtf16(c.firstName) + u" / "_qs + QString::fromUtf16(c.surname)));
        const PupilMatch match = index.Match(u"3Б"_qs, QString::fromUtf16(c.firstName), QString::fromUtf16(c.surname));
        EXPECT_EQ(match.kind, c.kind);
        if (c.kind == K::Ambiguous) {
            EXPECT_EQ(match.candidates, c.pupils);
        } else {
            EXPECT_EQ(match.pupil, c.pupils.empty() ? -1 : c.pupils.front());
        }
        EXPECT_EQ(match.bySurname, c.bySurname);
    }
}

// A list given twice, a line repeated, and two girls whose keys are equal.
TEST(RosterByGivenNames, RepeatedLinesAreOnePupilAndEqualKeysGoByTheirSpelling) {
    // Six lines, three pupils. The second copy adds nobody, but «Королёва» and «Королева» stay two
    // girls: their keys are equal, their spellings are not. They are pupils 0 and 1, and Зуев is
    // 2.
    std::vector<RosterPupil> twice;
    for (int copy = 0; copy < 2; ++copy) {
        twice.push_back(Q(u"3Б"_qs, u"Королёва"_qs, u"Анна"_qs));
        twice.push_back(Q(u"3б"_qs, u"Королева "_qs, u"Анна"_qs));
        twice.push_back(Q(u"3Б"_qs, u"Зуев"_qs, u"Олег"_qs));
    }
    const RosterIndex index(std::move(twice));
    ASSERT_EQ(index.Pupils().size(), std::size_t(3));
    EXPECT_EQ(index.PupilsOf(0).size(), std::size_t(3));
    using K = PupilMatch::Kind;
    // When keys are equal the spelling decides: «Аня Королёва» is pupil 0 by her «ё», even with
    // the everyday first name. «анна королева» and «КОРОЛЕВА» are written like neither line, so
    // both girls remain candidates and no pupil is named.
    const std::vector<std::tuple<const char16_t*, const char16_t*, K, int>> cases = {
        {u"Аня", u"Королёва", K::Exact, 0},      {u"Анна", u"Королева", K::Exact, 1},
        {u"Королёва", u"Анна", K::Exact, 0},     {u"анна", u"королева", K::Ambiguous, -1},
        {u"Аня", u"КОРОЛЕВА", K::Ambiguous, -1},
    };
    for (const auto& [first, surname, kind, pupil] : cases) {
        SCOPED_TRACE(S(QString::fromUtf16(first) + u" "_qs + QString::fromUtf16(surname)));
        const PupilMatch match = index.Match(u"3Б"_qs, QString::fromUtf16(first), QString::fromUtf16(surname));
        EXPECT_EQ(match.kind, kind);
        EXPECT_EQ(match.pupil, pupil);
        if (kind == K::Ambiguous) {
            EXPECT_EQ(match.candidates, (std::vector<int>{0, 1}));
        }
    }
}

// B is «Б» by sound and «В» by look: it decides only where the list has one.
TEST(RosterByGivenNames, ALatinBDecidesOnlyWhereOneOfItsClassesIsListed) {
    // The same pupil name is in both classes, so the name cannot help and only the class letter
    // could tell the two apart.
    const RosterIndex both({Q(u"3Б"_qs, u"Зуев"_qs, u"Олег"_qs), Q(u"3В"_qs, u"Зуев"_qs, u"Олег"_qs)});
    const RosterIndex sound({Q(u"3Б"_qs, u"Зуев"_qs, u"Олег"_qs)});
    const RosterIndex look({Q(u"3В"_qs, u"Зуев"_qs, u"Олег"_qs)});
    EXPECT_EQ(sound.FindClass(u"3B"), 0);
    // ClassKey alone puts «3B» with «3Б»; the index goes further and also finds 3В when that is
    // the only one of the two listed.
    EXPECT_EQ(look.FindClass(u"3B"), 0);
    EXPECT_EQ(look.FindClass(u"3b"), 0);
    // With both listed the answer is -1, the same as for an unknown class. ClassesOf tells the
    // cases apart, here by giving both positions.
    EXPECT_EQ(both.FindClass(u"3B"), -1);
    EXPECT_EQ(both.FindClass(u"3Б"), 0);
    EXPECT_EQ(both.ClassesOf(u"3B"), (std::vector<int>{0, 1}));
    EXPECT_EQ(look.Match(u"3B"_qs, u"Олег"_qs, u"Зуев"_qs).kind, PupilMatch::Kind::Exact);
    const PupilMatch apart = both.Match(u"3B"_qs, u"Олег"_qs, u"Зуев"_qs);
    EXPECT_EQ(apart.kind, PupilMatch::Kind::Ambiguous);
    // The match keeps both classes and one candidate from each, and listClass is -1 because no
    // single class was settled on.
    EXPECT_EQ(apart.classes, (std::vector<int>{0, 1}));
    EXPECT_EQ(apart.candidates, (std::vector<int>{0, 1}));
    EXPECT_EQ(apart.listClass, -1);
}
