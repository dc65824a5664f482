// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/page/practice_part.h"

#include <algorithm>
#include <cmath>

#include "practice/facts.h"
#include "practice/standing.h"
#include "report/words.h"

using namespace Qt::StringLiterals;

namespace report {

namespace {

using html::Composed;
using html::Fixed;
using html::Svg;
using html::Writer;
using practice::Standing;

// Writes the practice sections of the report as HTML and inline SVG, straight into the Writer it
// is given. The functions outside the unnamed namespace draw a class's list of practising pupils,
// the class's comparison and table, one pupil's picture and the overview's columns. They take
// their figures from the summary and pass them to the small helpers here, which turn counts,
// standings and flags into Russian words and style classes. Practice is optional for a class and
// for a pupil, so the functions test for it before reading it. Elements are written in order, so
// each Open or Svg needs its own Close after its contents.
constexpr QChar kNoBreak = u'\u00a0';
constexpr int kSmallText = 10;  // as the page's other pictures: 7.5 pt on paper
// Answers on either side under which the comparison says nothing yet.
constexpr std::int64_t kFewestCompared = 20;
// The slipping facts named in a flag; the rest counted.
constexpr std::size_t kSlippingNamed = 8;
// The weeks a pupil's line draws, the latest: half a school year.
constexpr std::size_t kWeeksDrawn = 20;

// The order in which StandingKeyList writes the key; a standing left out here would be missing
// from it.
constexpr Standing kStandings[] = {Standing::NotStudied, Standing::Learning, Standing::Fluent, Standing::Retained,
                                   Standing::Slipping};

// Plain digits with no grouping, whatever the locale; the wide parameter takes both the int counts
// and the 64-bit ones.
QString Num(qint64 n) { return QString::number(n); }

// Takes a percent already rounded to a whole number. The no-break space keeps the sign on the same
// line as its figure.
QString Percent(qint64 percent) { return Num(percent) + kNoBreak + u'%'; }

QString Words(Standing standing) { return QString::fromUtf8(practice::Text(standing)); }

// «7 × 8».
QString FactWords(practice::Fact fact) { return Num(fact.a) + kNoBreak + u'×' + kNoBreak + Num(fact.b); }

QString Shown(const PupilSummary& pupil) { return PupilNameSurnameFirst(pupil.firstName, pupil.surname); }

// The style class of a standing, which the palette colours.
Fixed StandingKey(Standing standing) {
    // There is no default case, so a compiler that warns about unhandled values can point to a
    // standing added to the enum but not here. The return below the switch covers a value outside
    // the enum.
    switch (standing) {
    case Standing::NotStudied: return "not-studied";
    case Standing::Learning: return "learning";
    case Standing::Fluent: return "fluent";
    case Standing::Retained: return "retained";
    case Standing::Slipping: return "slipping";
    }
    return "not-studied";
}

// The key's swatch of a standing.
Fixed SwatchKey(Standing standing) {
    // The second word has to stay the same as in StandingKey, or the key would show another colour
    // than the cells it explains.
    switch (standing) {
    case Standing::NotStudied: return "swatch not-studied";
    case Standing::Learning: return "swatch learning";
    case Standing::Fluent: return "swatch fluent";
    case Standing::Retained: return "swatch retained";
    case Standing::Slipping: return "swatch slipping";
    }
    return "swatch not-studied";
}

Fixed FlagKey(PracticeFlagKind kind) {
    // The result goes into the data-flag attribute of the flag's list item, while the words a
    // reader sees come from FlagInWords.
    switch (kind) {
    case PracticeFlagKind::NoNewFluent: return "no-new-fluent";
    case PracticeFlagKind::FewRight: return "few-right";
    case PracticeFlagKind::NoPracticeThisWeek: return "no-practice-this-week";
    case PracticeFlagKind::Slipping: return "slipping";
    }
    return "no-new-fluent";
}

// «забываются: 7 × 8, 6 × 9».
QString SlippingInWords(const std::vector<practice::Fact>& facts) {
    QStringList named;
    // With ten slipping facts the first eight are named, in the order given, and the text ends
    // with «и ещё 2»; with eight or fewer all are named and nothing is added.
    for (std::size_t i = 0; i < std::min(facts.size(), kSlippingNamed); ++i) named << FactWords(facts[i]);
    // The verb agrees with the number of all the slipping facts, so only a single fact takes the
    // singular.
    QString text = (facts.size() == 1 ? u"забывается: "_s : u"забываются: "_s) + named.join(u", "_s);
    if (facts.size() > kSlippingNamed) text += u" и ещё "_s + Num(qint64(facts.size() - kSlippingNamed));
    return text;
}

// Why to look, in words that need no gender of the pupil.
QString FlagInWords(const PracticeFlag& flag) {
    // What flag.count means depends on the kind: a number of sessions for NoNewFluent, a percent
    // for FewRight. The other two kinds don't read it, and only Slipping reads flag.facts.
    switch (flag.kind) {
    case PracticeFlagKind::NoNewFluent:
        return Num(flag.count) + u' ' + Plural(flag.count, u"занятие"_s, u"занятия"_s, u"занятий"_s) +
               u" подряд без нового выученного примера"_s;
    case PracticeFlagKind::FewRight:
        return u"на тренировке верно "_s + Percent(flag.count) + u" (меньше "_s + Percent(kFewestRightPercent) + u')';
    case PracticeFlagKind::NoPracticeThisWeek: return u"на этой неделе занятий не было"_s;
    case PracticeFlagKind::Slipping: return SlippingInWords(flag.facts);
    }
    return {};
}

// «35 мин за 4 дня», or that there was none.
QString WeekInWords(int minutes, int days) {
    // Both figures must be zero to say there was no practice. One day with zero whole minutes
    // still counts, and reads «меньше 1 мин за 1 день».
    if (days == 0 && minutes == 0) return u"занятий не было"_s;
    return (minutes ? Num(minutes) : u"меньше 1"_s) + kNoBreak + u"мин за "_s + Num(days) + kNoBreak +
           Plural(days, u"день"_s, u"дня"_s, u"дней"_s);
}

QString TimeInWords(const PupilPractice& practice) {
    return u"на этой неделе "_s + WeekInWords(practice.minutesThisWeek, practice.daysThisWeek) + u", на прошлой "_s +
           WeekInWords(practice.minutesLastWeek, practice.daysLastWeek);
}

// «твёрдо 23, закреплено 11 из 81».
QString LearntInWords(int fluent, int retained) {
    // The two counts stand apart: a retained fact is not counted among the fluent ones, which is
    // why WeeksChart can add them up.
    return u"твёрдо "_s + Num(fluent) + u", закреплено "_s + Num(retained) + u" из "_s + Num(practice::kFacts);
}

// The weeks as columns of the 81 facts: retained at the foot, fluent above,
// the rest left pale; each column's title says its figures.
void WeeksChart(Writer& out, const std::vector<PracticeWeek>& trend) {
    // Without weeks the picture would have zero width, so nothing is written at all.
    if (trend.empty()) return;
    constexpr double kColumn = 6, kStep = 8, kHigh = 22;
    // With 26 weeks this is 6, so weeks 6 to 25 are drawn, 160 units wide. The comparison comes
    // first because the sizes are unsigned and a shorter trend would wrap round.
    const std::size_t first = trend.size() > kWeeksDrawn ? trend.size() - kWeeksDrawn : 0;
    const double width = kStep * double(trend.size() - first);
    QStringList figures;
    // One sum a week, for the label that stands in for the picture when it is read aloud.
    for (std::size_t i = first; i < trend.size(); ++i) figures << Num(trend[i].fluent + trend[i].retained);
    const QString label = u"Твёрдо и закреплено по неделям: "_s + figures.join(u", "_s);
    Svg(out, "weeks", width, kHigh, {{"aria-label", label}});
    out.Element("title", label);
    // Scales a count so that all the facts fill the column: 27 of 81 gives 22 × 27 / 81, about 7.3
    // units. The two parts fit the column as long as fluent and retained together do not exceed
    // the total.
    auto high = [](int facts) { return kHigh * facts / double(practice::kFacts); };
    for (std::size_t i = first; i < trend.size(); ++i) {
        const PracticeWeek& week = trend[i];
        // Counted from the first week drawn, not the first in the trend, so the picture starts at
        // the left edge. A step of 8 with a column of 6 leaves a gap of 2.
        const double x = kStep * double(i - first);
        out.Open("g", {{"class", u"week"_s},
                       {"data-monday", week.monday.toString(Qt::ISODate)},
                       {"data-fluent", week.fluent},
                       {"data-retained", week.retained}});
        // A title inside an SVG group is what browsers show when the pointer rests on it, so it
        // covers the whole column.
        out.Element("title", u"неделя с "_s + week.monday.toString(u"dd.MM.yyyy"_s) + u": "_s +
                                 LearntInWords(week.fluent, week.retained));
        // The pale column has full height and comes first, because SVG paints later shapes over
        // earlier ones.
        out.Empty("rect", {{"class", u"not-studied"_s}, {"x", x}, {"y", u"0"_s}, {"width", kColumn}, {"height", kHigh}});
        const double retained = high(week.retained), fluent = high(week.fluent);
        out.Empty("rect",
                  {{"class", u"retained"_s}, {"x", x}, {"y", kHigh - retained}, {"width", kColumn}, {"height", retained}});
        // SVG's y grows downwards, so the fluent part starts higher by its own height and the
        // retained one. With 27 of each, retained starts at about 14.7 and fluent at about 7.3,
        // where retained ends the column below it.
        out.Empty("rect",
                  {{"class", u"fluent"_s}, {"x", x}, {"y", kHigh - retained - fluent}, {"width", kColumn}, {"height", fluent}});
        out.Close();
    }
    out.Close();
}

// One practising pupil: what is learnt, the weeks, the time, the flags.
void PracticeLine(Writer& out, const PupilSummary& pupil, bool onlyPractice) {
    // Read without a check: the caller must have seen that the pupil has practice, as both loops
    // in PracticeList do.
    const PupilPractice& practice = *pupil.practice;
    out.Open("li", {{"class", practice.flags.empty() ? u"practising"_s : u"practising flagged"_s},
                    {"data-fluent", practice.fluent},
                    {"data-retained", practice.retained}});
    // The name on a line of its own, the figures under it: half a sheet
    // holds no more across.
    out.Open("div", {{"class", u"who"_s}});
    out.Element("span", {{"class", u"name"_s}}, Shown(pupil));
    // Set for pupils from the class's practisingOnly list, so that a reader does not look for
    // their test results.
    if (onlyPractice) out.Element("span", {{"class", u"only-practice"_s}}, u" (теста в эти даты нет)"_s);
    out.Close();
    out.Open("div", {{"class", u"learnt"_s}});
    out.Element("span", {{"class", u"standings"_s}}, LearntInWords(practice.fluent, practice.retained));
    WeeksChart(out, practice.trend);
    out.Close();
    out.Element("div", {{"class", u"time"_s}}, TimeInWords(practice));
    if (!practice.flags.empty()) {
        out.Open("ul", {{"class", u"flags"_s}});
        for (const PracticeFlag& flag : practice.flags)
            out.Element("li", {{"class", u"flag"_s}, {"data-flag", FlagKey(flag.kind)}}, FlagInWords(flag));
        out.Close();
    }
    out.Close();
}

// The five standings, each with its colour and how many facts stand so.
void StandingKeyList(Writer& out, const PupilPractice& practice) {
    out.Open("ul", {{"class", u"standing-key"_s}});
    for (const Standing standing : kStandings) {
        // Counted afresh from the pupil's facts for each standing. A standing no fact has is still
        // listed, with 0, so the key looks the same for every pupil.
        const auto facts = std::count_if(practice.facts.begin(), practice.facts.end(),
                                         [standing](const PracticeFact& fact) { return fact.standing == standing; });
        out.Open("li", {{"class", u"key-standing"_s}, {"data-standing", StandingKey(standing)}, {"data-facts", qint64(facts)}});
        out.Element("span", {{"class", SwatchKey(standing)}}, QString());
        out.Text(Words(standing) + kNoBreak + Num(facts));
        out.Close();
    }
    out.Close();
}

// The factors along the top and down the side of a 9 × 9 picture.
void Factors(Writer& out, double margin, double cell, int size) {
    for (int k = 1; k <= 9; ++k) {
        // The centre of the k-th row or column: with a margin of 24 and cells of 36, 42 for the
        // first and 330 for the ninth.
        const double middle = margin + (k - 1) * cell + cell / 2;
        // Each factor is written twice, first along the top, then down the side. SVG places text
        // by its baseline, so y is moved down by size / 2.8 (5 for size 14) to make the digit look
        // centred.
        for (const bool across : {true, false})
            out.Element("text",
                        {{"class", u"factor"_s},
                         {"x", across ? middle : margin / 2},
                         {"y", (across ? margin / 2 : middle) + size / 2.8},
                         {"text-anchor", u"middle"_s},
                         {"font-size", size},
                         {"font-weight", u"bold"_s},
                         {"fill", u"#222222"_s}},
                        k);
    }
}

// The style class of a cell where `count` of `of` pupils are not fluent.
Fixed UnsureKey(int count, int of) {
    // Also keeps the division below from having zero practising pupils under it.
    if (count <= 0 || of <= 0) return "unsure-none";
    const double share = double(count) / of;
    // Each bound belongs to the paler step: of 20 pupils, 5 not fluent is still few, 6 is some, 15
    // is many and 16 is most.
    return share <= 0.25   ? Fixed("unsure-few")
           : share <= 0.5  ? Fixed("unsure-some")
           : share <= 0.75 ? Fixed("unsure-many")
                           : Fixed("unsure-most");
}

// Draws one cell. When folded, a cell off the diagonal stands for both a × b and b × a; a square
// such as 6 × 6 has no mirror and is drawn as in the full table.
void UnsureCell(Writer& out, const ClassPractice& practice, int a, int b, bool fold) {
    constexpr double kCell = 36, kMargin = 24;
    const int here = practice.notFluent[std::size_t(practice::IndexOf({a, b}))];
    const int mirrored = practice.notFluent[std::size_t(practice::IndexOf({b, a}))];
    const bool both = fold && a != b;
    // The larger count, not the sum: a pupil unsure of both orders would be added twice, and the
    // result could exceed the number practising. With 5 for 3 × 7 and 8 for 7 × 3 the cell shows
    // 8.
    const int count = both ? std::max(here, mirrored) : here;
    // The first factor chooses the row and the second the column, so 3 × 7 lies at x = 24 + 6 × 36
    // = 240 and y = 24 + 2 × 36 = 96.
    const double x = kMargin + (b - 1) * kCell, y = kMargin + (a - 1) * kCell;
    const Fixed key = UnsureKey(count, practice.practising);
    out.Open("g", {{"class", u"fact"_s}, {"data-a", a}, {"data-b", b}, {"data-count", count}});
    // The title gives both counts of a folded cell, since the cell itself shows only the larger.
    out.Element("title", both ? FactWords({a, b}) + u" и "_s + FactWords({b, a}) + u": не твёрдо у "_s + Num(here) +
                                    u" и у "_s + Num(mirrored) + u" из "_s + Num(practice.practising)
                              : FactWords({a, b}) + u": не твёрдо у "_s + Num(here) + u" из "_s + Num(practice.practising));
    out.Empty("rect", {{"class", key}, {"x", x}, {"y", y}, {"width", kCell}, {"height", kCell}});
    // The two darkest steps take white digits. The names must match those in UnsureKey: after a
    // renaming in one place only, the digits would turn dark without any error.
    const bool dark = std::string_view(key.Text()) == "unsure-most" || std::string_view(key.Text()) == "unsure-many";
    out.Element("text",
                {{"class", u"count"_s},
                 {"x", x + kCell / 2},
                 {"y", y + kCell / 2 + 5},
                 {"text-anchor", u"middle"_s},
                 {"font-size", 13},
                 {"fill", dark ? u"#ffffff"_s : u"#222222"_s}},
                count);
    out.Close();
}

// How many of the class's practising pupils are not yet fluent in each fact.
void UnsurePicture(Writer& out, const ClassPractice& practice, bool fold) {
    // UnsureCell has its own copy of the cell and margin sizes; they must change together, or the
    // cells would no longer meet the factors and the frame. The side is 24 + 9 × 36 = 348.
    constexpr double kCell = 36, kMargin = 24, kSize = kMargin + 9 * kCell;
    out.Open("div", {{"class", u"not-fluent"_s}});
    out.Element("h4", u"Сколько из "_s + Num(practice.practising) + u' ' +
                          Plural(practice.practising, u"тренирующегося"_s, u"тренирующихся"_s, u"тренирующихся"_s) +
                          u" ещё не знают пример твёрдо"_s);
    Svg(out, fold ? Fixed("not-fluent-table folded") : Fixed("not-fluent-table"), kSize, kSize,
        {{"aria-label", u"Таблица: у скольких учеников каждый пример ещё не твёрдый"_s}});
    out.Element("text", {{"x", kMargin / 2}, {"y", kMargin / 2 + 5}, {"text-anchor", u"middle"_s}, {"font-size", 14}}, u"×"_s);
    Factors(out, kMargin, kCell, 14);
    // Folded, each row starts at the diagonal, which gives 9 + 8 + … + 1 = 45 cells instead of 81.
    // The frame keeps its full size, with the lower triangle empty.
    for (int a = 1; a <= 9; ++a)
        for (int b = fold ? a : 1; b <= 9; ++b) UnsureCell(out, practice, a, b, fold);
    out.Close();
    out.Element("p", {{"class", u"made"_s}},
                (fold ? u"Строка и столбец — множители; 3 × 7 и 7 × 3 — одна клетка над диагональю, в ней большее из двух "_s
                        u"чисел. "_s
                      : u"Строка — первый множитель, столбец — второй. "_s) +
                    u"В клетке — сколько учеников из тренирующихся ещё не знают пример твёрдо (он у них не «твёрдо» и не "_s
                    u"«закреплён»); чем темнее клетка, тем больше таких учеников."_s);
    out.Close();
}

// Whether practice shows in the tests, or that the counts are too few to say.
QString ComparisonInWords(const PracticeComparison& c) {
    // Divides by the number asked, so it may be called only after the check below has ruled out
    // zero. 17 right of 23 gives 73.9, written as 74 %.
    auto share = [](std::int64_t right, std::int64_t asked) {
        return Percent(std::llround(100.0 * double(right) / double(asked)));
    };
    // One thin side is enough to withhold the percentages: 19 answers against 400 still says it is
    // too early, while 20 against 20 is compared. The text then gives both counts, so a reader
    // sees how far off a comparison is.
    if (c.practisedAsked < kFewestCompared || c.otherAsked < kFewestCompared)
        return u"Помогает ли тренировка, сказать пока нельзя: в контрольных после тренировки примеры, выученные на "_s
               u"тренировке, задавались "_s +
               Num(c.practisedAsked) + u' ' + Plural(c.practisedAsked, u"раз"_s, u"раза"_s, u"раз"_s) + u", остальные — "_s +
               Num(c.otherAsked) + u"; для сравнения нужно хотя бы по "_s + Num(kFewestCompared) + u'.';
    return u"Помогает ли тренировка: в контрольных после тренировки примеры, выученные на тренировке, решены верно в "_s +
           share(c.practisedRight, c.practisedAsked) + u" случаев (из "_s + Num(c.practisedAsked) + u"), остальные — в "_s +
           share(c.otherRight, c.otherAsked) + u" (из "_s + Num(c.otherAsked) + u")."_s;
}

}  // namespace

// One class with practice is enough; a summary without classes gives false.
bool ShowsPractice(const Summary& summary) {
    return std::any_of(summary.classes.begin(), summary.classes.end(),
                       [](const ClassSummary& klass) { return klass.practice.has_value(); });
}

// Pupils come in the order the caller gives, and those without practice are passed over. The
// pointers are followed unchecked, so none may be null.
void PracticeList(Writer& out, const ClassSummary& klass, const std::vector<const PupilSummary*>& pupils) {
    if (!klass.practice) return;
    const ClassPractice& practice = *klass.practice;
    out.Open("div", {{"class", u"practice"_s}});
    out.Element("h3", u"Тренировка"_s);
    out.Element(
        "p", {{"class", u"practice-figures"_s}, {"data-practising", practice.practising}, {"data-flagged", practice.flagged}},
        u"Тренируются: "_s + Num(practice.practising) + u"; стоит посмотреть: "_s + Num(practice.flagged) + u'.');
    out.Open("ul", {{"class", u"practising"_s}});
    for (const PupilSummary* pupil : pupils)
        if (pupil->practice) PracticeLine(out, *pupil, false);
    // Pupils with practice but no test in these dates come after the others, taken from the class
    // itself rather than from the caller's list.
    for (const PupilSummary& pupil : klass.practisingOnly)
        if (pupil.practice) PracticeLine(out, pupil, true);
    out.Close();
    out.Close();
}

// Puts the comparison in words above the table of facts. The numbers asked also go into data
// attributes, which are there even when the text says the counts are too few.
void ClassPracticePart(Writer& out, const ClassSummary& klass, bool fold) {
    if (!klass.practice) return;
    out.Open("div", {{"class", u"class-practice"_s}});
    out.Element("h3", u"Тренировка класса"_s);
    const PracticeComparison& c = klass.practice->comparison;
    out.Element("p",
                {{"class", u"practice-comparison"_s},
                 {"data-practised-asked", qint64(c.practisedAsked)},
                 {"data-other-asked", qint64(c.otherAsked)}},
                ComparisonInWords(c));
    UnsurePicture(out, *klass.practice, fold);
    out.Close();
}

void PupilPracticePicture(Writer& out, const PupilSummary& pupil) {
    if (!pupil.practice) return;
    // Half the cell of the class table: the side is 16 + 9 × 18 = 178, and the cells carry colour
    // and a title but no digits.
    constexpr double kCell = 18, kMargin = 16, kSize = kMargin + 9 * kCell;
    const PupilPractice& practice = *pupil.practice;
    out.Open("div", {{"class", u"pupil-practice"_s}});
    Svg(out, "standings", kSize, kSize, {{"aria-label", u"Примеры таблицы по тому, как они выучены: "_s + Shown(pupil)}});
    Factors(out, kMargin, kCell, kSmallText);
    for (int index = 0; index < practice::kFacts; ++index) {
        const practice::Fact fact = practice::FactAt(index);
        // Relies on practice.facts holding one entry for each fact, in the order of
        // practice::FactAt; a shorter list would be read past its end.
        const PracticeFact& standing = practice.facts[std::size_t(index)];
        out.Open(
            "g",
            {{"class", u"fact"_s}, {"data-a", fact.a}, {"data-b", fact.b}, {"data-standing", StandingKey(standing.standing)}});
        // The share right is added only when there were answers, so an untouched fact does not
        // read «верно 0 из 0».
        out.Element("title", FactWords(fact) + u": "_s + Words(standing.standing) +
                                 (standing.answers ? u", верно "_s + Num(standing.right) + u" из "_s + Num(standing.answers)
                                                   : QString()));
        out.Empty("rect", {{"class", StandingKey(standing.standing)},
                           {"x", kMargin + (fact.b - 1) * kCell},
                           {"y", kMargin + (fact.a - 1) * kCell},
                           {"width", kCell},
                           {"height", kCell}});
        out.Close();
    }
    // Ends the picture, so the words and the key go into a div beside it, not inside the SVG.
    out.Close();
    out.Open("div");
    out.Element("h4", u"Тренировка: "_s + LearntInWords(practice.fluent, practice.retained));
    StandingKeyList(out, practice);
    out.Element("p", {{"class", u"made"_s}}, u"Строка — первый множитель, столбец — второй."_s);
    out.Close();
    out.Close();
}

// The order must match PracticeOverviewCells, which fills these two columns in each class's row.
void PracticeOverviewHeadings(Writer& out) {
    out.Element("th", u"Тренируются"_s);
    out.Element("th", u"Стоит посмотреть тренировку"_s);
}

void PracticeOverviewCells(Writer& out, const ClassSummary& klass) {
    // A class without practice still gets both cells, with 0, or the rest of its row would shift
    // under the wrong headings.
    const int practising = klass.practice ? klass.practice->practising : 0;
    const int flagged = klass.practice ? klass.practice->flagged : 0;
    out.Element("td", {{"class", u"number practising"_s}}, practising);
    out.Element("td", {{"class", flagged ? u"number flagged some"_s : u"number flagged"_s}}, flagged);
}

// A section for a pupil with no test in the chosen dates, which holds only the practice picture.
// The name and the note are written even if there is no practice to draw.
void PractisingOnlyPupil(Writer& out, const PupilSummary& pupil) {
    out.Open("section", {{"class", u"pupil only-practice"_s}});
    out.Element("h3", Shown(pupil));
    out.Element("p", {{"class", u"made"_s}}, u"В эти даты теста нет, только тренировка."_s);
    PupilPracticePicture(out, pupil);
    out.Close();
}

}  // namespace report
