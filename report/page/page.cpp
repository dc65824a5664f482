// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/page/page.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <span>

#include "report/page/html.h"
#include "report/page/page_style.h"
#include "report/page/practice_part.h"
#include "report/words.h"

using namespace Qt::StringLiterals;

namespace report {

namespace {

using html::Composed;
using html::Fixed;
using html::Svg;
using html::Value;
using html::Writer;

// The limit is passed for a class's list alone; a pupil's list gets its full size and is not cut.
constexpr int kMostOftenWrong = 10;  // facts listed in words per class
// The attempts a pupil's picture draws, the latest: some 14 kB of page.
constexpr std::size_t kMostPoints = 40;
// Keeps a number with its sign or word at the end of a line. WidthInEms() knows it too and counts
// it like an ordinary space.
constexpr QChar kNoBreak = u'\u00a0';

// The smallest text of the pictures, in CSS pixels: 7.5 pt on paper.
constexpr int kSmallText = 10;

// The 9 × 9 picture: a cell holds "100 %" in bold and "999 из 999" in the
// small size (widths measured with DejaVu Sans, the page's font).
constexpr int kCell = 60;
// Left free on both sides of a cell, so a text has 60 - 2 × 3 = 54 units. CountLabel() breaks the
// count in two when it needs more.
constexpr int kCellPadding = 3;
// The widest share, "100 %" in bold, takes 3 × 0.696 + 0.38 + 1.002 = 3.47 em, about 45 units at
// this size, and so fits the 54. A larger size or a smaller cell needs this sum again.
constexpr int kShareText = 13;
// A cell's corner is this margin plus (factor - 1) × 60, so a change moves headings and cells
// together.
constexpr int kMargin = 30;  // the factors' row and column

// ---- Words -----------------------------------------------------------------

QString Attempts(qint64 n) { return report::Attempts(n, kNoBreak); }

// For times that are not a run's, and for runs whose time does not fit the figures below. An
// invalid time gives an empty string.
QString Moment(const QDateTime& time) { return time.toString(u"dd.MM.yyyy HH:mm"_s); }

QString Day(const QDate& day) { return day.toString(u"dd.MM.yyyy"_s); }

// The run's local time in figures (RunMark::LocalClock()) as Moment(),
// Qt::ISODate and the pictures' short dates write it: the page writes
// every run's time, and this without the general formatter.

Composed IsoDay(const RunMark::Clock& clock) {
    // Padded() returns the same object, so the sign after it goes on the end of the text. The
    // first of September 2026 gives "2026-09-01", the form the data-date attributes use for every
    // kind of run.
    Composed text;
    text.Padded(clock.year, 4) << "-";
    text.Padded(clock.month, 2) << "-";
    text.Padded(clock.day, 2);
    return text;
}

// "01.09.2026": a teacher reads a date in full, in the pictures too.
Composed FullDay(const RunMark::Clock& clock) {
    Composed text;
    text.Padded(clock.day, 2) << ".";
    text.Padded(clock.month, 2) << ".";
    text.Padded(clock.year, 4);
    return text;
}

// "01.09.2026 08:15".
Composed Moment(const RunMark::Clock& clock) {
    Composed text = FullDay(clock);
    text << " ";
    text.Padded(clock.hour, 2) << ":";
    text.Padded(clock.minute, 2);
    return text;
}

QString Date(const RunMark& run) {
    RunMark::Clock clock;
    // LocalClock() answers false for a time it does not put into figures; `clock` is then not used
    // and QDateTime writes the time.
    if (!run.LocalClock(clock)) return Moment(run.Local());
    const Composed text = Moment(clock);
    // Latin-1 is enough: the text holds figures, dots, a space and a colon.
    return QString::fromLatin1(text.Text().data(), qsizetype(text.Text().size()));
}

QString Num(qint64 n) { return QString::number(n); }

// A pupil as a Russian teacher writes one: surname, then first name.
QString Shown(const PupilSummary& pupil) { return PupilNameSurnameFirst(pupil.firstName, pupil.surname); }

QString Percent(int percent) { return Num(percent) + kNoBreak + u'%'; }

QString FactInWords(const Fact& fact) {
    return Num(fact.factor1) + kNoBreak + u"×"_s + kNoBreak + Num(fact.factor2) + kNoBreak + u'=' + kNoBreak +
           Num(fact.product);
}

QString CountWords(const PairCount& count) { return Num(count.wrong) + kNoBreak + u"из"_s + kNoBreak + Num(count.asked); }

// The share of right answers of these runs, in whole percent.
int RightPercent(std::int64_t right, int runs) {
    // `right` is the sum over all the runs, so each run weighs the same and the result is not an
    // average of rounded percentages. No runs give 0, which avoids the division; callers who must
    // tell that from nothing right look at the number of runs.
    return runs ? int(std::lround(100.0 * double(right) / (double(kQuestions) * runs))) : 0;
}

QString Quoted(const QString& text) { return u'«' + text + u'»'; }

// «a», «b» и «c».
QString Enumerated(const QStringList& items) {
    QStringList quoted;
    for (const QString& item : items) quoted << Quoted(item);
    // No item gives an empty text and one item stands alone; the line below needs at least two,
    // one of them for after the «и».
    if (quoted.size() < 2) return quoted.join(QString());
    return quoted.mid(0, quoted.size() - 1).join(u", "_s) + u" и "_s + quoted.back();
}

// «3 из 4 попыток — двойки».
QString FailedInWords(const PupilSummary& pupil) {
    // After «из» the noun stands in the genitive, so the few and the many forms are alike and just
    // the singular differs: «из 4 попыток», but «из 21 попытки».
    const auto runs = qint64(pupil.runs.size());
    return Num(FailedRuns(pupil.runs)) + kNoBreak + u"из"_s + kNoBreak + Num(runs) + u' ' +
           Plural(runs, u"попытки"_s, u"попыток"_s, u"попыток"_s) + u" — двойки"_s;
}

// The wording for each reason the summary has set; nothing is judged again here. A failed latest
// attempt brings in the count from two failures on, since with one it would repeat what was just
// said. Without a reason the text is empty.
QString HelpInWords(const PupilSummary& pupil) {
    switch (pupil.help) {
    case HelpReason::LatestFailed:
        return u"последняя оценка "_s + Num(pupil.Latest().grade) +
               (FailedRuns(pupil.runs) >= 2 ? u"; "_s + FailedInWords(pupil) : QString());
    case HelpReason::ManyFailed: return FailedInWords(pupil) + u", последняя — "_s + Num(pupil.Latest().grade);
    case HelpReason::Falling: return u"было "_s + Num(pupil.bestGrade) + u", последняя "_s + Num(pupil.Latest().grade);
    case HelpReason::None: break;
    }
    return {};
}

// The reason in a form for programs, written to data-reason. It does not change with the Russian
// wording of HelpInWords(), so a new reason needs a case in both.
const char* HelpKey(HelpReason reason) {
    switch (reason) {
    case HelpReason::LatestFailed: return "latest-failed";
    case HelpReason::ManyFailed: return "many-failed";
    case HelpReason::Falling: return "falling";
    case HelpReason::None: break;
    }
    return "none";
}

// ---- Measures --------------------------------------------------------------

// The advance of a text in DejaVu Sans (the page's font), in ems: enough
// for the figures, signs and the word «из» the pictures write.
double WidthInEms(const QString& text, bool bold) {
    // Adds up the advances without asking for a font, so the result is the same on any machine. A
    // sign missing from the table counts as a full em: the sum then errs on the wide side and a
    // text is broken rather than run out of its cell.
    double width = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        double advance;
        if (u >= u'0' && u <= u'9')
            advance = bold ? 0.696 : 0.636;
        else if (u == u' ' || u == kNoBreak || u == u'.' || u == u',')
            advance = bold ? 0.38 : 0.318;
        else if (u == u'%')
            advance = bold ? 1.002 : 0.95;
        else if (u == u'и')
            advance = bold ? 0.701 : 0.65;
        else if (u == u'з')
            advance = bold ? 0.581 : 0.532;
        else
            advance = 1.0;  // the widest any other letter is
        width += advance;
    }
    return width;
}

// White for no wrong answers, deep red for all of them wrong, in even steps.
QString Shade(double share) {
    // The clamp keeps the colour parts within the two ends. Half wrong gives rgb(210,135,147), and
    // all wrong rgb(165,15,38). ShadeKey() takes its samples from this function, so the key
    // follows a change of the scale by itself.
    share = std::clamp(share, 0.0, 1.0);
    auto mix = [share](int from, int to) { return int(std::lround(from + (to - from) * share)); };
    return QStringLiteral("rgb(%1,%2,%3)").arg(mix(255, 165)).arg(mix(255, 15)).arg(mix(255, 38));
}

// The ink that reads on that shade.
QString InkOn(double share) { return share > 0.5 ? u"#ffffff"_s : u"#222222"_s; }

const QString kUnasked = u"#e6e6e6"_s;

// ---- Pictures --------------------------------------------------------------

// An SVG text centred on x.
void Label(Writer& out, Fixed className, double x, double y, int size, const Value& text, const QString& ink = u"#222222"_s,
           bool bold = false) {
    // The Writer escapes the values, so `text` and `ink` are passed as plain text. The temporaries
    // made in this call live until it ends, which is as long as a Value needs them.
    out.Element("text",
                {{"class", className},
                 {"x", x},
                 {"y", y},
                 {"text-anchor", u"middle"_s},
                 {"font-size", size},
                 {"font-weight", bold ? u"bold"_s : u"normal"_s},
                 {"fill", ink}},
                text);
}

// A text turned upright, read from below, hanging down from (x, y) (dates
// under crowded points) or, `rising`, standing up from it (values above them).
void UprightLabel(Writer& out, Fixed className, double x, double y, int size, const Value& text,
                  const QString& ink = u"#555555"_s, bool rising = false) {
    // The turn is about (x, y) itself, so the anchor decides which way the text lies: with its end
    // at the point it hangs below it, with its start there it stands above.
    out.Element("text",
                {{"class", className},
                 {"x", x},
                 {"y", y},
                 {"text-anchor", rising ? u"start"_s : u"end"_s},
                 {"font-size", size},
                 {"fill", ink},
                 {"transform", Composed() << "rotate(-90 " << x << " " << y << ")"}},
                text);
}

// Where points of these times (ascending) stand on a line from `left`:
// by time, as far apart as their times are, the closest `gap` apart at
// least, over `width` or wider when they need it (up to `widest`; points
// closer than that allows are moved on to `gap` apart, keeping their order).
std::vector<double> ByTime(const std::vector<qint64>& times, double left, double width, double widest, double gap) {
    std::vector<double> xs(times.size(), left);
    // A single point has no distance to measure; it stands half a gap in from `left`. No points
    // give an empty result.
    if (times.size() < 2) {
        if (!xs.empty()) xs[0] = left + gap / 2;
        return xs;
    }
    const double span = double(times.back() - times.front());
    // The smallest distance above zero. Equal times are left out, as they would make the scale
    // infinite; they are parted by the last step below.
    qint64 closest = 0;
    for (std::size_t i = 1; i < times.size(); ++i) {
        const qint64 d = times[i] - times[i - 1];
        if (d > 0 && (closest == 0 || d < closest)) closest = d;
    }
    // All the times are equal, so the points just stand `gap` apart in their order.
    if (span <= 0 || closest == 0) {
        for (std::size_t i = 0; i < xs.size(); ++i) xs[i] = left + gap * double(i);
        return xs;
    }
    // The scale that would put the closest two points `gap` apart, held between the two widths.
    // With days 0, 1 and 10, gap 14, width 236 and widest 356, the need is 14 × 10 / 1 = 140, so
    // 236 is used and a day takes 23.6. Days 0, 1 and 100 would need 1400 and get 356, or 3.56 a
    // day.
    const double scale = std::clamp(gap * span / double(closest), width, widest) / span;
    for (std::size_t i = 0; i < times.size(); ++i) {
        xs[i] = left + scale * double(times[i] - times.front());
        // In that second case the point of day 1 would stand 3.56 from the first and is moved on
        // to 14. The moves can add up past `widest`, so callers take the picture's width from the
        // last point.
        if (i > 0) xs[i] = std::max(xs[i], xs[i - 1] + gap);
    }
    return xs;
}

double Closest(const std::vector<double>& xs) {
    // With fewer than two points the large start value stays, and the caller finds room for level
    // labels.
    double closest = 1e9;
    for (std::size_t i = 1; i < xs.size(); ++i) closest = std::min(closest, xs[i] - xs[i - 1]);
    return closest;
}

// What a date label takes across when written level, "05.10.2026" at the
// small size, with room between two of them; written upright, it takes as
// much downwards.
constexpr double kLevelLabel = 64;

// The caption under the trend names these colours in words, so a change here must be made there
// too. Every grade but 5, 4 and 3 takes the last colour.
QString GradeColour(int grade) {
    switch (grade) {
    case 5: return u"#1b7837"_s;
    case 4: return u"#4393c3"_s;
    case 3: return u"#f4a582"_s;
    default: return u"#d6604d"_s;
    }
}

void GradeChart(Writer& out, const ClassSummary& klass) {
    constexpr int kBar = 34, kGap = 14, kHeight = 100, kTop = 16, kLeft = 8;
    // Not below 1, since the heights divide by it; a class without graded runs then gets bars of
    // no height. The grades must not be empty, as the found element is read at once.
    const int most = std::max(1, *std::max_element(klass.grades.begin(), klass.grades.end()));
    const int width = kLeft + int(klass.grades.size()) * (kBar + kGap);
    out.Open("div", {{"class", u"grades"_s}});
    out.Element("h4", u"Оценки за все попытки"_s);
    Svg(out, "grade-chart", width, kTop + kHeight + 20);
    out.Empty("line", {{"x1", u"0"_s}, {"y1", kTop + kHeight}, {"x2", width}, {"y2", kTop + kHeight}, {"stroke", u"#888"_s}});
    for (std::size_t i = 0; i < klass.grades.size(); ++i) {
        const int grade = kLowestGrade + int(i);
        const int runs = klass.grades[i];
        // The bars share one scale: the most frequent grade is 100 high, and 3 runs where the most
        // is 8 give 37.5, rounded to 38. The upper edge is then 116 - 38 = 78, with the number 3
        // units above it at 75.
        const int height = int(std::lround(double(kHeight) * runs / most));
        const int x = kLeft + int(i) * (kBar + kGap);
        out.Open("g", {{"class", u"bar"_s}, {"data-grade", grade}});
        out.Empty("rect",
                  {{"x", x}, {"y", kTop + kHeight - height}, {"width", kBar}, {"height", height}, {"fill", GradeColour(grade)}});
        Label(out, "runs", x + kBar / 2.0, kTop + kHeight - height - 3, 11, Num(runs));
        Label(out, "grade", x + kBar / 2.0, kTop + kHeight + 15, 12, Num(grade), u"#222222"_s, true);
        out.Close();
    }
    // First the picture, then the div opened before it: Close() takes the latest open element and
    // does not check which one was meant.
    out.Close();
    out.Close();
}

// The counts of the cell (f1, f2): folded, a × b and b × a as one, in the
// upper triangle.
PairCount CellCount(const ClassSummary& klass, int f1, int f2, bool fold) {
    // Works on a copy, so the class's own table keeps both directions apart. The counts are added
    // and the share is taken afterwards: 1 wrong of 4 and 3 of 4 make 4 of 8, 50 %. A square such
    // as 6 × 6 is its own mirror and must not be counted twice.
    PairCount count = klass.table[f1 - 1][f2 - 1];
    if (fold && f1 != f2) {
        count.asked += klass.table[f2 - 1][f1 - 1].asked;
        count.wrong += klass.table[f2 - 1][f1 - 1].wrong;
    }
    return count;
}

// The key under the picture: what its shades mean.
void ShadeKey(Writer& out) {
    constexpr int kSwatch = 56, kHigh = 16, kStep = 64;
    const int shares[] = {0, 25, 50, 75, 100};
    const int width = kStep * 6;
    out.Open("div", {{"class", u"key"_s}});
    Svg(out, "shade-key", width, kHigh + 18);
    for (int i = 0; i < 6; ++i) {
        // The sixth swatch stands for a fact that was not asked and has no entry in `shares`; each
        // read of shares[i] is behind this test, which keeps the index in range.
        const bool unasked = i == 5;
        const double share = unasked ? 0 : shares[i] / 100.0;
        out.Open("g", {{"class", u"key-shade"_s}, {"data-share", unasked ? u"none"_s : Num(shares[i])}});
        out.Empty("rect", {{"x", i * kStep + 1},
                           {"y", u"1"_s},
                           {"width", kSwatch},
                           {"height", kHigh},
                           {"fill", unasked ? kUnasked : Shade(share)},
                           {"stroke", u"#999"_s}});
        Label(out, "key-text", i * kStep + 1 + kSwatch / 2.0, kHigh + 14, kSmallText,
              unasked ? u"не задавался"_s : Percent(shares[i]));
        out.Close();
    }
    out.Close();
    out.Close();
}

// The count under the share; on two lines when one is too narrow for it.
void CountLabel(Writer& out, double middle, double top, const PairCount& count, const QString& ink) {
    const QString words = CountWords(count);
    const double room = kCell - 2 * kCellPadding;
    // Measured in ems and multiplied by the size. "99 из 999" comes to about 50 units and stays on
    // one line; "999 из 999" comes to about 56, more than the 54 there are, and goes on two.
    if (WidthInEms(words, false) * kSmallText <= room) {
        Label(out, "count", middle, top + 42, kSmallText, words, ink);
        return;
    }
    out.Open("text", {{"class", u"count"_s},
                      {"x", middle},
                      {"y", top + 38},
                      {"text-anchor", u"middle"_s},
                      {"font-size", kSmallText},
                      {"fill", ink}});
    // Each line sets x again, or the second would go on where the first ended. The first starts 4
    // units higher than a single line does, so that both stay inside the cell; `dy` moves the
    // second down by the size and 2 more.
    out.Element("tspan", {{"x", middle}, {"dy", u"0"_s}}, Num(count.wrong) + kNoBreak + u"из"_s + kNoBreak);
    out.Element("tspan", {{"x", middle}, {"dy", kSmallText + 2}}, Num(count.asked));
    out.Close();
}

void FactTable(Writer& out, const ClassSummary& klass, bool fold) {
    const int size = kMargin + kCell * kTableSize;
    out.Open("div", {{"class", u"table"_s}});
    out.Element("h4", fold ? u"Доля неверных ответов по примерам (a × b и b × a вместе)"_s
                           : u"Доля неверных ответов по примерам"_s);
    Svg(out, fold ? Fixed("fact-table folded") : Fixed("fact-table"), size, size);
    Label(out, "corner", kMargin / 2.0, kMargin / 2.0 + 5, 14, u"×"_s, u"#222222"_s, true);
    for (int k = 1; k <= kTableSize; ++k) {
        // The table is square, so one middle serves the column's heading and the row's.
        const double middle = kMargin + (k - 1) * kCell + kCell / 2.0;
        Label(out, "factor", middle, kMargin / 2.0 + 5, 14, Num(k), u"#222222"_s, true);  // second factors, across
        Label(out, "factor", kMargin / 2.0, middle + 5, 14, Num(k), u"#222222"_s, true);  // first factors, down
    }
    for (int f1 = 1; f1 <= kTableSize; ++f1) {
        // Folded, a row starts at its own diagonal cell, so 45 of the 81 cells are drawn.
        // CellCount() has put the other direction's answers into them, and nothing is lost below
        // the diagonal.
        for (int f2 = fold ? f1 : 1; f2 <= kTableSize; ++f2) {
            const PairCount count = CellCount(klass, f1, f2, fold);
            const double x = kMargin + (f2 - 1) * kCell, y = kMargin + (f1 - 1) * kCell;
            // The exact share picks the shade, the rounded one is only written. For a fact not
            // asked the 0 avoids dividing by zero; the test of `asked` below makes its cell grey
            // and not white.
            const double share = count.asked ? double(count.wrong) / count.asked : 0;
            out.Open("g", {{"class", u"cell"_s}, {"data-factor1", f1}, {"data-factor2", f2}});
            out.Empty("rect", {{"x", x},
                               {"y", y},
                               {"width", kCell},
                               {"height", kCell},
                               {"fill", count.asked ? Shade(share) : kUnasked},
                               {"stroke", u"#999"_s}});
            const double middle = x + kCell / 2.0;
            if (count.asked) {
                Label(out, "share", middle, y + 24, kShareText, Percent(SharePercent(count)), InkOn(share), true);
                CountLabel(out, middle, y, count, InkOn(share));
            } else {
                Label(out, "share", middle, y + 34, kShareText, u"—"_s, u"#888888"_s);
            }
            out.Close();
        }
    }
    out.Close();
    // The picture is closed before this, since the key is a picture of its own under it and not a
    // part of it.
    ShadeKey(out);
    out.Element(
        "p", {{"class", u"made"_s}},
        fold ? u"Строка и столбец — множители; 3 × 7 и 7 × 3 — один пример, он в клетке над диагональю. В клетке: доля неверных "_s
               u"ответов и сколько раз из заданных пример решён неверно; чем темнее клетка, тем больше ошибок; "_s
               u"серая клетка — пример не задавался."_s
             : u"Строка — первый множитель, столбец — второй. В клетке: доля неверных ответов и сколько раз из "_s
               u"заданных пример решён неверно; чем темнее клетка, тем больше ошибок; серая клетка — пример не задавался."_s);
    out.Close();
}

void WrongFactList(Writer& out, const std::vector<Fact>& facts, std::size_t most) {
    out.Open("ol", {{"class", u"facts"_s}});
    // Keeps the order the summary gives, so the limit cuts off the end of the list; nothing is
    // sorted here.
    for (std::size_t i = 0; i < std::min(most, facts.size()); ++i) {
        const Fact& fact = facts[i];
        out.Open("li");
        out.Element("b", FactInWords(fact));
        out.Text(u" — "_s + CountWords(fact.count) + u" ("_s + Percent(SharePercent(fact.count)) + u")"_s);
        out.Close();
    }
    out.Close();
}

// What the pupil typed for each wrong answer of the latest attempt:
// «7 × 8: ответ 54», a blank as «—».
void LatestMistakes(Writer& out, const PupilSummary& pupil) {
    // With nothing to show, not even the opening words are written.
    if (pupil.latestMistakes.empty()) return;
    constexpr qsizetype kLongest = 24;  // of a typed text shown; a pasted page is cut
    out.Open("p", {{"class", u"latest-mistakes"_s}});
    // The first ten characters of "01.09.2026 08:15" are the date. This leans on the form Moment()
    // writes and must change with it.
    out.Text(u"Ошибки последней попытки ("_s + Date(pupil.Latest()).left(10) + u"): "_s);
    for (std::size_t i = 0; i < pupil.latestMistakes.size(); ++i) {
        const TypedMistake& mistake = pupil.latestMistakes[i];
        // Line breaks and runs of spaces become single spaces, and the ends are trimmed. This
        // comes before the other two steps so that the limit counts visible text, and an answer of
        // spaces alone is shown as «—» like a blank one.
        QString typed = mistake.typed.simplified();
        if (typed.size() > kLongest) typed = typed.left(kLongest) + u'…';
        if (typed.isEmpty()) typed = u"—"_s;
        if (i) out.Text(u"; "_s);
        out.Element("span", {{"class", u"typed-answer"_s}},
                    Num(mistake.factor1) + kNoBreak + u"×"_s + kNoBreak + Num(mistake.factor2) + u": ответ "_s + typed);
    }
    out.Text(u"."_s);
    out.Close();
}

// The pupil's grades by the time of each run; every point says its grade
// and its day.
void GradesOverTime(Writer& out, const PupilSummary& pupil) {
    // The latest attempts only: a pupil's picture, and so a class's page,
    // does not grow with the attempts of years.
    const std::size_t first = pupil.runs.size() > kMostPoints ? pupil.runs.size() - kMostPoints : 0;
    // A view into the pupil's runs, not a copy. From here on index i means the same run in `runs`,
    // `times`, `xs` and `dated`; only the note at the end uses the full number of attempts.
    const std::span<const RunMark> runs(pupil.runs.data() + first, pupil.runs.size() - first);
    constexpr double kLeft = 22, kTop = 16, kRow = 16, kWidth = 300, kWidest = 420, kGap = 14, kRight = kLevelLabel / 2 + 2;
    std::vector<qint64> times;
    // A run without a time takes the time of the run before it, or 0 when it is the first. The
    // times so keep the ascending order ByTime() needs, and ByTime() then parts the two points by
    // the gap.
    for (const RunMark& run : runs)
        times.push_back(run.UtcMs() == RunMark::kNoTime ? (times.empty() ? 0 : times.back()) : run.UtcMs());
    // With these measures the points start at x = 30 and spread over 236 units, or up to 356 when
    // they are crowded. The right margin of 34 is half a date label and 2 more, so the last date,
    // centred on its point, is not cut off.
    const std::vector<double> xs = ByTime(times, kLeft + 8, kWidth - kLeft - 8 - kRight, kWidest - kLeft - 8 - kRight, kGap);
    // The dates written level, where one has room: the latest first, each
    // other one only clear of the next written (every point's title holds
    // its date and time).
    std::vector<bool> dated(xs.size(), false);
    // Starts far to the right, so the latest point gets its date without a special case. For
    // points at 30, 70, 100 and 200 the dates go to 200, 100 and 30: the one at 70 stands just 30
    // from the next written.
    double nextDated = 1e9;
    for (std::size_t i = xs.size(); i-- > 0;)
        if (nextDated - xs[i] >= kLevelLabel) {
            dated[i] = true;
            nextDated = xs[i];
        }
    const double axis = kTop + kRow * (kHighestGrade - kLowestGrade);
    // ByTime() may move points past the planned width, and the picture must grow with them. Forty
    // attempts at one and the same time end at x = 30 + 39 × 14 = 576 and make it 610 wide.
    const double width = std::max(kWidth, (xs.empty() ? 0 : xs.back()) + kRight);
    const double height = axis + 20;
    // The best grade is at the top. One outside the range is drawn on the nearest edge, while the
    // label still gives the grade itself.
    auto yOf = [&](int grade) { return kTop + kRow * (kHighestGrade - std::clamp(grade, kLowestGrade, kHighestGrade)); };
    Svg(out, "over-time", width, height);
    for (int grade = kLowestGrade; grade <= kHighestGrade; ++grade) {
        out.Empty("line", {{"x1", kLeft - 4}, {"y1", yOf(grade)}, {"x2", width}, {"y2", yOf(grade)}, {"stroke", u"#dddddd"_s}});
        out.Element(
            "text",
            {{"class", u"axis"_s}, {"x", u"4"_s}, {"y", yOf(grade) + 4}, {"font-size", kSmallText}, {"fill", u"#777777"_s}},
            grade);
    }
    if (xs.size() > 1) {
        Composed points;
        for (std::size_t i = 0; i < xs.size(); ++i) {
            if (i) points << " ";
            points << xs[i] << "," << yOf(runs[i].grade);
        }
        out.Empty("polyline", {{"fill", u"none"_s}, {"stroke", u"#2166ac"_s}, {"stroke-width", u"1.5"_s}, {"points", points}});
    }
    for (std::size_t i = 0; i < xs.size(); ++i) {
        const RunMark& run = runs[i];
        // A time of the usual kind (every one the program writes) in its
        // figures; any other as QDateTime tells it.
        RunMark::Clock clock;
        // One answer decides the form of the whole point: either the Composed texts are filled or
        // the QString ones, and the empty others are not read. Taking one from each side would
        // leave a gap in the point.
        const bool figures = run.LocalClock(clock);
        const QDateTime local = figures ? QDateTime() : run.Local();
        const Composed iso = figures ? IsoDay(clock) : Composed(), fullDay = figures ? FullDay(clock) : Composed();
        const QString isoText = figures ? QString() : local.date().toString(Qt::ISODate);
        const QString dayText = figures ? QString() : local.isValid() ? local.toString(u"dd.MM.yyyy"_s) : u"?"_s;
        // A Value refers to its text and does not hold it, so the texts are named variables that
        // last to the end of the loop's turn. Made from a temporary here, `day` would refer to a
        // text already gone when its label is written.
        const Value day = figures ? Value(fullDay) : Value(dayText);
        out.Open("g",
                 {{"class", u"run-point"_s}, {"data-date", figures ? Value(iso) : Value(isoText)}, {"data-grade", run.grade}});
        // Opened and not written as an empty element, because the title a browser shows for the
        // point has to stand inside the circle.
        out.Open("circle", {{"cx", xs[i]}, {"cy", yOf(run.grade)}, {"r", u"3"_s}, {"fill", GradeColour(run.grade)}});
        out.Open("title");
        const QString moment = figures ? QString() : Moment(local);
        out.Text(figures ? Value(Moment(clock)) : Value(moment));
        out.Text(u" — оценка "_s);
        out.Text(run.grade);
        out.Close();
        out.Close();
        Label(out, "grade", xs[i], yOf(run.grade) - 5, kSmallText, run.grade, u"#222222"_s, true);
        if (dated[i]) Label(out, "date", xs[i], axis + 16, kSmallText, day, u"#555555"_s);
        out.Close();
    }
    out.Close();
    // Said only when earlier attempts were left out, so that the picture is not taken for the
    // pupil's whole record.
    if (first > 0)
        out.Element("p", {{"class", u"drawn"_s}},
                    u"На рисунке последние "_s + Num(qint64(runs.size())) + u" из "_s + Attempts(qint64(pupil.runs.size())) +
                        u'.');
}

// The trend's points in figures, the grades of each too.
void TrendTable(Writer& out, const ClassSummary& klass) {
    out.Open("table", {{"class", u"trend-table"_s}});
    out.Open("thead");
    out.Open("tr");
    out.Element("th", klass.trendByDay ? u"День"_s : u"Неделя с"_s);
    out.Element("th", u"Попыток"_s);
    out.Element("th", u"Верных ответов"_s);
    // The columns run from the best grade down, and the loop over the cells below must run the
    // same way, or the figures stand under the wrong headings.
    for (int grade = kHighestGrade; grade >= kLowestGrade; --grade) out.Element("th", u"Оценок «"_s + Num(grade) + u"»"_s);
    out.Close();
    out.Close();
    out.Open("tbody");
    for (const TrendPoint& point : klass.trend) {
        out.Open("tr", {{"class", u"trend-row"_s}, {"data-date", point.from.toString(Qt::ISODate)}});
        out.Element("td", Day(point.from));
        out.Element("td", Num(point.runs));
        out.Element("td", Percent(RightPercent(point.right, point.runs)));
        for (int grade = kHighestGrade; grade >= kLowestGrade; --grade)
            out.Element("td", Num(point.grades[std::size_t(grade - kLowestGrade)]));
        out.Close();
    }
    out.Close();
    out.Close();
}

// The part of the share axis the trend's points need, in whole percent:
// shares of 88 to 93 % drawn on 0 to 100 % look flat.
struct ShareAxis {
    int from = 0, to = 100, step = 25;
};

ShareAxis AxisFor(const ClassSummary& klass) {
    // Started at the opposite ends, so that the first point sets both. The trend must have a
    // point; Trend() leaves before this call when it has none.
    int lowest = 100, highest = 0;
    for (const TrendPoint& point : klass.trend) {
        lowest = std::min(lowest, RightPercent(point.right, point.runs));
        highest = std::max(highest, RightPercent(point.right, point.runs));
    }
    ShareAxis axis;
    // Room of at least 2 % below the lowest share, then down to a multiple of 5, and the like
    // above the highest. Shares of 88 to 93 give (86 / 5) × 5 = 85 and (99 / 5) × 5 = 95.
    axis.from = std::max(0, (lowest - 2) / 5 * 5);
    axis.to = std::min(100, (highest + 6) / 5 * 5);
    // At least 10 % is shown, so small differences are not blown up and the chart never divides by
    // zero. With every share at 100 the ends are 95 and 100; the top cannot move, so the bottom
    // goes down to 90.
    if (axis.to - axis.from < 10) {
        axis.to = std::min(100, axis.from + 10);
        axis.from = axis.to - 10;
    }
    const int span = axis.to - axis.from;
    axis.step = span <= 20 ? 5 : span <= 50 ? 10 : 25;
    // Both ends move outwards to a multiple of the step, so that a level falls on each. Shares of
    // 61 to 93 give 55 to 95, a span of 40 and a step of 10, and so an axis from 50 to 100.
    axis.from = axis.from / axis.step * axis.step;
    axis.to = std::min(100, (axis.to + axis.step - 1) / axis.step * axis.step);
    return axis;
}

// The levels of the share axis, each with its line across the chart.
void TrendLevels(Writer& out, const ShareAxis& shares, const std::function<double(int)>& yOf, double left, double width) {
    // Reaches `shares.to` exactly, since AxisFor() makes both ends multiples of the step.
    for (int percent = shares.from; percent <= shares.to; percent += shares.step) {
        out.Empty("line",
                  {{"x1", left - 2}, {"y1", yOf(percent)}, {"x2", width}, {"y2", yOf(percent)}, {"stroke", u"#e2e2e2"_s}});
        out.Element("text",
                    {{"class", u"axis"_s},
                     {"x", left - 4},
                     {"y", yOf(percent) + 4},
                     {"text-anchor", u"end"_s},
                     {"font-size", kSmallText},
                     {"fill", u"#777777"_s}},
                    Percent(percent));
    }
}

// The grades of a point, stacked up from `bottom`, the best on top: `bars`
// high for `most` runs.
void TrendGrades(Writer& out, const TrendPoint& point, double x, double bottom, double bars, int most) {
    // SVG counts y downwards, so each part moves y up by its height and is drawn from there. The
    // next grade then starts where this one ends.
    double y = bottom;
    for (int grade = kLowestGrade; grade <= kHighestGrade; ++grade) {
        const int runs = point.grades[std::size_t(grade - kLowestGrade)];
        if (!runs) continue;
        // `most` is the largest number of runs among all the points, so the columns of a chart can
        // be compared. With 50 units for 20 runs, 4 runs take 10. It must not be 0.
        const double high = bars * runs / double(most);
        y -= high;
        out.Empty("rect", {{"class", u"trend-grade"_s},
                           {"data-grade", grade},
                           {"x", x - 4},
                           {"y", y},
                           {"width", u"8"_s},
                           {"height", high},
                           {"fill", GradeColour(grade)}});
    }
}

// The class over time: the share of right answers of each week (or day)
// by its date, on an axis from the lowest to the highest share, and under
// it the grades of that week.
void Trend(Writer& out, const ClassSummary& klass) {
    // Keeps an empty trend from the code below, which reads the last point and its axis.
    if (klass.trend.empty()) return;
    constexpr double kLeft = 40, kTop = 40, kHigh = 110, kWidth = 640, kWidest = 680, kGap = 12, kRight = kLevelLabel / 2,
                     kBars = 50;
    std::vector<qint64> days;
    for (const TrendPoint& point : klass.trend) days.push_back(point.from.toJulianDay());
    const std::vector<double> xs = ByTime(days, kLeft + 10, kWidth - kLeft - 10 - kRight, kWidest - kLeft - 10 - kRight, kGap);
    // One answer for the whole chart: if two neighbours stand closer than a level date is wide,
    // every point's date and value are turned upright.
    const bool level = Closest(xs) >= kLevelLabel;
    const double axis = kTop + kHigh;
    // The columns start below the dates, and an upright date reaches further down: 22 units under
    // the axis for level ones, 74 for upright ones. The height of the picture follows.
    const double barsTop = axis + (level ? 22 : kLevelLabel + 10);
    const double width = std::max(kWidth, xs.back() + kRight);
    const double height = barsTop + kBars + 6;
    const ShareAxis shares = AxisFor(klass);
    // Places a share within the part of the axis shown, not within 0 to 100: on an axis from 85 to
    // 95 a share of 90 stands halfway, at 40 + 110 × 5 / 10 = 95.
    auto yOf = [&](int percent) { return kTop + kHigh * (shares.to - percent) / double(shares.to - shares.from); };
    // From 1 upwards, as TrendGrades() divides by it.
    int most = 1;
    for (const TrendPoint& point : klass.trend) most = std::max(most, point.runs);

    out.Open("div", {{"class", u"trend"_s}, {"data-by", klass.trendByDay ? u"day"_s : u"week"_s}});
    out.Element("h3", klass.trendByDay ? u"Класс по дням: доля верных ответов и оценки"_s
                                       : u"Класс по неделям: доля верных ответов и оценки"_s);
    // The ends of the axis are also given as attributes, since the picture seldom starts at 0 and
    // a height alone does not tell the share.
    Svg(out, "trend-chart", width, height, {{"data-axis-from", shares.from}, {"data-axis-to", shares.to}});
    out.Element("text",
                {{"class", u"axis-name"_s}, {"x", u"2"_s}, {"y", u"10"_s}, {"font-size", kSmallText}, {"fill", u"#555555"_s}},
                u"Верных ответов, % (ось от "_s + Percent(shares.from) + u" до "_s + Percent(shares.to) + u')');
    TrendLevels(out, shares, yOf, kLeft, width);
    Composed line;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        if (i) line << " ";
        line << xs[i] << "," << yOf(RightPercent(klass.trend[i].right, klass.trend[i].runs));
    }
    if (xs.size() > 1)
        out.Empty("polyline", {{"fill", u"none"_s}, {"stroke", u"#2166ac"_s}, {"stroke-width", u"1.5"_s}, {"points", line}});
    for (std::size_t i = 0; i < xs.size(); ++i) {
        const TrendPoint& point = klass.trend[i];
        const int percent = RightPercent(point.right, point.runs);
        out.Open("g", {{"class", u"trend-point"_s},
                       {"data-date", point.from.toString(Qt::ISODate)},
                       {"data-percent", percent},
                       {"data-runs", point.runs}});
        out.Empty("circle", {{"cx", xs[i]}, {"cy", yOf(percent)}, {"r", u"3.5"_s}, {"fill", u"#2166ac"_s}});
        const QString day = Day(point.from);
        if (level) {
            Label(out, "value", xs[i], yOf(percent) - 6, kSmallText, Percent(percent), u"#222222"_s, true);
            Label(out, "date", xs[i], axis + 16, kSmallText, day, u"#555555"_s);
        } else {
            // Turned text has its foot on the right, so x is moved by 3.5, about half the height
            // of a figure, to centre it on the point. The value is written without its percent
            // sign, which the line above the chart gives.
            UprightLabel(out, "value", xs[i] + 3.5, yOf(percent) - 6, kSmallText, Num(percent), u"#222222"_s, true);
            UprightLabel(out, "date", xs[i] + 3.5, axis + 6, kSmallText, day);
        }
        TrendGrades(out, point, xs[i], barsTop + kBars, kBars, most);
        out.Close();
    }
    out.Close();
    // These words name the colours GradeColour() gives and must be changed with them.
    out.Element("p", {{"class", u"made"_s}},
                u"Точка — доля верных ответов; столбик под ней — оценки: зелёный — 5, синий — 4, оранжевый — 3, красный — 2."_s);

    TrendTable(out, klass);
    out.Close();
}

// ---- The class -------------------------------------------------------------

QString ClassHeading(const ClassSummary& klass) {
    return IsNoClass(klass.className) ? u"Без класса"_s : u"Класс "_s + klass.className;
}

// The class's last two weeks of the dates, in a sentence: «на этой неделе
// верных ответов 91 %, на прошлой 88 %: лучше».
QString WeeksInWords(const ClassSummary& klass) {
    // The summary has already picked the two weeks. When just one of them has attempts the
    // sentence still says so for the other, but draws no comparison.
    const TrendPoint& now = klass.thisWeekRuns;
    const TrendPoint& before = klass.lastWeekRuns;
    if (!now.runs && !before.runs) return {};
    const int nowPercent = RightPercent(now.right, now.runs), beforePercent = RightPercent(before.right, before.runs);
    QString text = u"Неделя с "_s + Day(now.from) + u": "_s;
    text += now.runs ? u"на этой неделе верных ответов "_s + Percent(nowPercent) : u"на этой неделе попыток нет"_s;
    text += before.runs ? u", на прошлой "_s + Percent(beforePercent) : u", на прошлой попыток не было"_s;
    // Compares the rounded percentages, the ones the reader sees: 88.2 and 87.9 are both written
    // as 88 and are called the same.
    if (now.runs && before.runs)
        text += nowPercent > beforePercent ? u": лучше"_s : nowPercent < beforePercent ? u": хуже"_s : u": так же"_s;
    return text + u'.';
}

// The pupils a class's page lists: with a list, those of the class on it;
// of a class the list lacks, every pupil as typed (there is no other).
std::vector<const PupilSummary*> ListedPupils(const Summary& summary, const ClassSummary& klass) {
    // The pointers lead into `summary`, which has to outlive the result; nothing is copied. The
    // pupil table, the help list, the figures and the pupils' sections take their pupils from
    // here, so that their counts agree.
    std::vector<const PupilSummary*> pupils;
    for (const PupilSummary& pupil : klass.pupils) pupils.push_back(&pupil);
    if (summary.withList && klass.listed == 0)
        for (const PupilSummary& pupil : klass.unmatched) pupils.push_back(&pupil);
    return pupils;
}

void PupilTable(Writer& out, const Summary& summary, const ClassSummary& klass) {
    out.Open("table", {{"class", u"pupils"_s}});
    out.Open("thead");
    out.Open("tr");
    for (const QString& heading :
         {u"Ученик"_s, u"Попыток"_s, u"Последняя оценка"_s, u"Лучшая оценка"_s, u"Последняя попытка"_s})
        out.Element("th", heading);
    out.Close();
    out.Close();
    out.Open("tbody");
    for (const PupilSummary* shown : ListedPupils(summary, klass)) {
        const PupilSummary& pupil = *shown;
        // Both ways open one row, closed once at the end of the loop.
        if (pupil.help == HelpReason::None)
            out.Open("tr");
        else
            out.Open("tr", {{"class", u"needs-help"_s}});
        out.Open("td", {{"class", u"name"_s}});
        out.Text(Shown(pupil));
        // Runs with the first name left blank, the surname this pupil's alone.
        if (!pupil.bySurname.isEmpty())
            out.Element("span", {{"class", u"note by-surname"_s}},
                        u" (имя не написано: "_s + Enumerated(pupil.bySurname) + u")"_s);
        out.Close();
        out.Element("td", {{"class", u"number runs"_s}}, Num(qint64(pupil.runs.size())));
        out.Element("td", {{"class", u"number latest"_s}}, Num(pupil.Latest().grade));
        out.Element("td", {{"class", u"number best"_s}}, Num(pupil.bestGrade));
        out.Element("td", {{"class", u"date"_s}}, Date(pupil.Latest()));
        out.Close();
    }
    out.Close();
    out.Close();
}

// Who needs help, each with the reason in words.
void HelpList(Writer& out, const std::vector<const PupilSummary*>& pupils) {
    out.Open("div", {{"class", u"help"_s}});
    out.Element("h3", u"Кому нужна помощь"_s);
    bool any = false;
    for (const PupilSummary* shown : pupils) {
        const PupilSummary& pupil = *shown;
        if (pupil.help == HelpReason::None) continue;
        // The list is opened at the first pupil who needs help, since an empty one would be left
        // on the page otherwise. `any` then tells whether there is a list to close or the sentence
        // that nobody needs help to write; that sentence goes through the same three reasons and
        // must be kept in step with them.
        if (!any) out.Open("ul");
        any = true;
        out.Open("li", {{"class", u"needs-help"_s}, {"data-reason", QString::fromLatin1(HelpKey(pupil.help))}});
        out.Element("span", {{"class", u"name"_s}}, Shown(pupil));
        out.Text(u" — "_s);
        out.Element("span", {{"class", u"reason"_s}}, HelpInWords(pupil));
        out.Close();
    }
    if (any)
        out.Close();
    else
        out.Element("p", {{"class", u"nobody"_s}},
                    u"Никому: ни у кого последняя оценка не 2, двоек меньше половины попыток и последняя оценка не ниже лучшей "_s
                    u"на два балла."_s);
    out.Close();
}

// What the teacher reads first: how many took the test, how well, who needs help.
void Overview(Writer& out, const Summary& summary, const ClassSummary& klass) {
    // With a list these are the pupils on it who have attempts, so the number below can stand
    // beside the number listed.
    const std::vector<const PupilSummary*> pupils = ListedPupils(summary, klass);
    const int took = int(pupils.size());
    const int percent = RightPercent(klass.right, klass.runCount);
    out.Open("div", {{"class", u"overview"_s}});
    out.Open("p", {{"class", u"figure took"_s}, {"data-took", took}, {"data-listed", summary.withList ? klass.listed : took}});
    out.Text(u"Прошли тест: "_s);
    // A class the list lacks has no number to compare with, so the pupils are just counted, as
    // they are without a list.
    if (summary.withList && klass.listed > 0) {
        out.Element("b", Num(took) + kNoBreak + u"из"_s + kNoBreak + Num(klass.listed));
        out.Text(u" "_s + Plural(klass.listed, u"ученика"_s, u"учеников"_s, u"учеников"_s) + u" по списку"_s);
    } else {
        out.Element("b", Num(took));
        out.Text(u" "_s + Plural(took, u"ученик"_s, u"ученика"_s, u"учеников"_s));
    }
    out.Close();
    out.Open("p", {{"class", u"figure right-share"_s}, {"data-percent", percent}});
    out.Text(u"Верных ответов: "_s);
    out.Element("b", Percent(percent));
    out.Close();
    out.Element("p", {{"class", u"figure attempts"_s}, {"data-runs", klass.runCount}}, Attempts(klass.runCount));
    // Counted over the same pupils and by the same test as in HelpList(), so the number here is
    // the number of lines there.
    const auto needing = int(std::count_if(pupils.begin(), pupils.end(),
                                           [](const PupilSummary* p) { return p->help != HelpReason::None; }));
    out.Open("p", {{"class", u"figure help-count"_s}, {"data-count", needing}});
    out.Text(u"Нужна помощь: "_s);
    out.Element("b", Num(needing));
    out.Text(u" "_s + Plural(needing, u"ученику"_s, u"ученикам"_s, u"ученикам"_s));
    out.Close();
    out.Close();
    if (const QString weeks = WeeksInWords(klass); !weeks.isEmpty()) out.Element("p", {{"class", u"weeks"_s}}, weeks);
    if (summary.withList && klass.listed == 0 && !IsNoClass(klass.className))
        out.Element("p", {{"class", u"not-listed"_s}},
                    u"Этого класса нет в списке классов: ученики показаны так, как записались."_s);

    out.Open("div", {{"class", u"attention"_s}});
    HelpList(out, pupils);
    PracticeList(out, klass, pupils);

    // The runs of no class miss no pupil of the list.
    if (summary.withList && !IsNoClass(klass.className)) {
        out.Open("div", {{"class", u"without-runs"_s}});
        out.Element("h3", u"Ни одной попытки"_s);
        // An empty `withoutRuns` would also be true of a class the list does not know, so that
        // case comes first. In the other order the page would say that every pupil had taken the
        // test.
        if (klass.listed == 0) {
            out.Element("p", {{"class", u"nobody not-listed"_s}},
                        u"Класса нет в списке: кто из него не прошёл тест, неизвестно."_s);
        } else if (klass.withoutRuns.empty()) {
            out.Element("p", {{"class", u"nobody"_s}}, u"Тест прошли все ученики списка."_s);
        } else {
            out.Open("ul");
            for (const ListedPupil& pupil : klass.withoutRuns)
                out.Element("li", {{"class", u"listed-pupil"_s}}, PupilNameSurnameFirst(pupil.firstName, pupil.surname));
            out.Close();
        }
        out.Close();
    } else if (!summary.withList) {
        bool merged = false;
        for (const MergedSpellings& group : summary.merged) {
            // The first spelling is left out of the line below, so a group of one would have
            // nothing to show. A group belongs to the class whose name is spelled exactly like
            // this one's.
            if (group.className != klass.className || group.spellings.size() < 2) continue;
            // The heading and the list are written with the first group that fits; a class without
            // one gets no empty box. `merged` also decides whether the two elements are closed
            // after the loop.
            if (!merged) {
                out.Open("div", {{"class", u"merged"_s}});
                out.Element("h3", u"Написано по-разному, посчитано вместе"_s);
                out.Open("ul");
            }
            merged = true;
            out.Open("li", {{"class", u"merged-group"_s}, {"data-kind", group.pupil ? u"pupil"_s : u"class"_s}});
            out.Element("span", {{"class", u"spellings"_s}}, Enumerated(group.spellings.mid(1)));
            out.Text(u" — это "_s);
            out.Element("span", {{"class", u"shown"_s}}, Quoted(group.shown));
            out.Close();
        }
        if (merged) {
            out.Close();
            out.Close();
        }
    }
    out.Close();
}

// Whom runs that could be several pupils of the list could be: none of
// them is chosen for the teacher.
QString CouldBe(const PupilSummary& typed, const ClassSummary& klass) {
    QStringList names;
    for (const ListedPupilOfClass& listed : typed.couldBe) {
        QString name = PupilNameSurnameFirst(listed.pupil.firstName, listed.pupil.surname);
        // The pupil's class is named only when it is another one. Both names go through AsNamed(),
        // so two spellings it makes alike do not count as different classes.
        if (AsNamed(listed.className) != AsNamed(klass.className)) name += u" из "_s + listed.className;
        names << name;
    }
    // Without a pupil to name, the classes are what is in doubt. The caller makes sure that one of
    // the two lists has something in it.
    if (names.isEmpty()) return u"класс может быть "_s + typed.couldBeClasses.join(u" или "_s);
    // The last name is taken off so that «или» can stand before it: «a, b или c». A single name is
    // returned by itself.
    const QString last = names.takeLast();
    return u"это может быть "_s + (names.isEmpty() ? last : names.join(u", "_s) + u" или "_s + last);
}

// Runs that match no pupil of the list, as typed, with whom they most likely are.
void Unmatched(Writer& out, const ClassSummary& klass) {
    if (klass.unmatched.empty()) return;
    out.Open("div", {{"class", u"unmatched"_s}});
    out.Element("h3", u"Попытки под именами, которых нет в списке класса"_s);
    out.Open("ul");
    for (const PupilSummary& typed : klass.unmatched) {
        out.Open("li", {{"class", u"unmatched-run"_s}});
        out.Element("span", {{"class", u"typed"_s}}, Quoted(Shown(typed)));
        out.Text(u" — "_s + Attempts(qint64(typed.runs.size())) + u", последняя "_s + Date(typed.Latest()) + u", оценка "_s +
                 Num(typed.Latest().grade) + u" — "_s);
        // Tried from the most doubtful down: several pupils or classes are possible, nobody is
        // alike, or one pupil is likely. If the first test came later, one name would be shown
        // where the choice is the teacher's.
        if (!typed.couldBe.empty() || !typed.couldBeClasses.isEmpty()) {
            out.Element("span", {{"class", u"likely ambiguous"_s}}, CouldBe(typed, klass));
        } else if (typed.likelySurname.isEmpty() && typed.likelyFirstName.isEmpty()) {
            out.Element("span", {{"class", u"likely none"_s}}, u"похожего ученика в списке нет"_s);
        } else {
            QString likely = u"возможно, это "_s + PupilNameSurnameFirst(typed.likelyFirstName, typed.likelySurname);
            if (!typed.likelyClass.isEmpty() && AsNamed(typed.likelyClass) != AsNamed(klass.className))
                likely += u" из "_s + AsNamed(typed.likelyClass);
            out.Element("span", {{"class", u"likely"_s}}, likely);
        }
        out.Close();
    }
    out.Close();
    out.Close();
}

// One row of the class's sheet table: what breaks onto the next sheet as a whole.
void BlockRow(Writer& out, Fixed className) {
    // Opens a row and a cell and leaves both open. What a caller opens after this it must close
    // itself before EndRow(), which closes just these two.
    out.Open("tr", {{"class", className}});
    out.Open("td");
}

void EndRow(Writer& out) {
    out.Close();
    out.Close();
}

QString Chosen(const Filter& filter) {
    // Plain text, unlike markup: the Writer escapes it when the caller writes it. A name counts as
    // chosen when it is not null.
    QStringList parts;
    if (!filter.className.isNull()) parts << u"класс "_s + filter.className;
    if (!filter.pupil.isNull()) parts << u"ученик "_s + filter.pupil;
    if (filter.since.isValid()) parts << u"с "_s + Day(filter.since);
    if (filter.until.isValid()) parts << u"по "_s + Day(filter.until);
    return parts.join(u", "_s);
}

// The dates the page covers: those chosen, else those of the attempts.
QString Period(const Summary& summary, const Filter& filter) {
    // Each end is settled by itself, so a chosen start can stand with the last day of the
    // attempts. Opening() repeats the same choice for its data attributes, and the two must agree.
    const QDate from = filter.since.isValid() ? filter.since : summary.firstDay;
    const QDate to = filter.until.isValid() ? filter.until : summary.lastDay;
    // With no date at either end the text is empty, and callers then leave the line out.
    if (!from.isValid() && !to.isValid()) return {};
    if (!from.isValid()) return u"по "_s + Day(to);
    if (!to.isValid()) return u"с "_s + Day(from);
    if (from == to) return Day(from);
    return Day(from) + u" – "_s + Day(to);
}

QString SourceInWords(const Source& source) {
    return (source.kind == Source::Kind::Server ? u"журнал на сервере "_s : u"файл "_s) + source.Name();
}

QString Sources(const PageOptions& options) {
    QStringList names;
    for (const Source& source : options.sources) names << SourceInWords(source);
    return names.join(u", "_s);
}

// The picture of the table, and beside it where there is room (on paper
// always) the grades and the facts most often wrong.
void ClassPictures(Writer& out, const ClassSummary& klass, const PageOptions& options) {
    // Closes the inner elements in the reverse order: the list of facts, the column with the
    // grades, the box around both, then the row.
    BlockRow(out, "block-row table-row");
    out.Open("div", {{"class", u"table-and-grades"_s}});
    FactTable(out, klass, options.fold);
    out.Open("div", {{"class", u"grades-and-weak"_s}});
    GradeChart(out, klass);
    out.Open("div", {{"class", u"weak"_s}});
    out.Element("h4", u"Чаще всего ошибаются (неверно из заданных)"_s);
    if (klass.wrongFacts.empty())
        out.Element("p", u"Ошибок нет."_s);
    else
        WrongFactList(out, klass.wrongFacts, kMostOftenWrong);
    out.Close();
    out.Close();
    out.Close();
    EndRow(out);
}

// What the journals hold that the page does not count as it stands: runs
// whose copies differ between journals (each counted once, from the first
// journal that holds it) and damaged runs (counted nowhere), each with the
// journals named.
void Troubles(Writer& out, const PageOptions& options) {
    const JournalTroubles& troubles = options.troubles;
    if (troubles.conflicts.empty() && troubles.damaged.empty()) return;
    out.Open("div", {{"class", u"troubles"_s}});
    if (!troubles.conflicts.empty()) {
        out.Element("p", u"Журналы расходятся: одна и та же попытка записана в них по-разному. "
                         "Каждая такая попытка учтена один раз, по первому из названных журналов."_s);
        out.Open("ul");
        for (const RunConflict& conflict : troubles.conflicts)
            out.Element("li", {{"class", u"conflict"_s}, {"data-run", conflict.runId}},
                        u"Попытка "_s + conflict.runId + u": "_s + conflict.journals.join(u", "_s));
        out.Close();
    }
    if (!troubles.damaged.empty()) {
        out.Element("p", u"Повреждённые записи — таких значений программа не пишет; они не учтены:"_s);
        out.Open("ul");
        for (const DamagedRun& damaged : troubles.damaged) {
            const Run& run = damaged.run;
            // Damaged values may include the time, so it is added only when it is valid.
            const QDateTime local = run.Local();
            out.Element("li", {{"class", u"damaged"_s}, {"data-run", run.runId}},
                        u"повреждённая запись, журнал "_s + damaged.journal + u": "_s +
                            PupilNameSurnameFirst(run.firstName, run.surname) + u", "_s + AsNamed(run.className) +
                            (local.isValid() ? u", "_s + Moment(local) : QString()) + u", попытка "_s + run.runId);
        }
        out.Close();
    }
    out.Close();
}

// Each pupil's own section, one sheet's block: the grades by time, the
// facts got wrong and the practice; then those who only practised.
bool PupilSections(Writer& out, const Summary& summary, const ClassSummary& klass) {
    // After each pupil the page written so far may go out, so that a large class is not held in
    // memory whole. At that point the pupil's row is closed, though the class's table is still
    // open.
    for (const PupilSummary* shown : ListedPupils(summary, klass)) {
        const PupilSummary& pupil = *shown;
        BlockRow(out, "block-row pupil-row");
        out.Open("section", {{"class", u"pupil"_s}});
        out.Element("h3", Shown(pupil));
        out.Open("div", {{"class", u"row"_s}});
        out.Open("div");
        GradesOverTime(out, pupil);
        out.Close();
        out.Open("div", {{"class", u"mistakes"_s}});
        if (pupil.wrongFacts.empty())
            out.Element("p", u"Ошибок нет."_s);
        else
            WrongFactList(out, pupil.wrongFacts, pupil.wrongFacts.size());
        LatestMistakes(out, pupil);
        out.Close();
        out.Close();
        PupilPracticePicture(out, pupil);
        out.Close();
        EndRow(out);
        // A refusal leaves the class's elements open. The callers pass the false on and do not
        // call Finish(), as the page is not going to be completed.
        if (!out.Flush()) return false;
    }
    for (const PupilSummary& pupil : klass.practisingOnly) {
        BlockRow(out, "block-row pupil-row");
        PractisingOnlyPupil(out, pupil);
        EndRow(out);
        if (!out.Flush()) return false;
    }
    return true;
}

// `flush` may take what is written so far, between pupils.
bool Class(Writer& out, const Summary& summary, const ClassSummary& klass, const Filter& filter, const PageOptions& options) {
    // Lays the class out as one table whose rows are blocks: the summary, the pictures, the
    // practice, the table of pupils, the trend and the pupils' sections. False means the output
    // refused a piece; otherwise each element opened here is closed again.
    out.Open("section", {{"class", IsNoClass(klass.className) ? u"class no-class"_s : u"class"_s}});
    // The heading is the table's head: a browser repeats it on every sheet the class runs onto.
    out.Open("table", {{"class", u"sheet"_s}});
    out.Open("thead");
    out.Open("tr");
    out.Open("th");
    out.Open("div", {{"class", u"class-heading"_s}});
    out.Element("h2", ClassHeading(klass));
    // Repeated with the heading on each sheet, so a sheet taken by itself still tells its dates
    // and journals. Without either the paragraph is left out.
    QStringList note;
    if (const QString period = Period(summary, filter); !period.isEmpty()) note << u"даты: "_s + period;
    if (!options.sources.empty()) note << Sources(options);
    if (!note.isEmpty()) out.Element("p", {{"class", u"sheet-note"_s}}, note.join(u"; "_s));
    // Closes the div, the heading cell, its row and the thead; the body of the table may start
    // only after all four.
    out.Close();
    out.Close();
    out.Close();
    out.Close();
    out.Open("tbody");

    BlockRow(out, "block-row overview-row");
    // A Latin B of two meanings the journals both hold: the teacher decides.
    if (!klass.couldBeClasses.isEmpty())
        out.Element("p", {{"class", u"could-be"_s}},
                    u"Класс «"_s + klass.className + u"» может быть "_s + klass.couldBeClasses.join(u" или "_s) +
                        u": его попытки показаны отдельно."_s);
    Overview(out, summary, klass);
    Unmatched(out, klass);
    EndRow(out);

    // The picture of the table beside the summary where the screen is wide
    // enough, under it on the first sheet; then the pupils, the grades
    // beside the facts in words.
    // The runs of no class are no class to picture: their pupils only.
    const bool aClass = !IsNoClass(klass.className);
    if (aClass) ClassPictures(out, klass, options);
    if (klass.practice) {
        BlockRow(out, "block-row practice-row");
        ClassPracticePart(out, klass, options.fold);
        EndRow(out);
    }

    BlockRow(out, "pupils-row");
    out.Element("h3", u"Ученики"_s);
    PupilTable(out, summary, klass);
    EndRow(out);

    if (aClass && !klass.trend.empty()) {
        BlockRow(out, "block-row");
        Trend(out, klass);
        EndRow(out);
    }

    // Leaves the table and the section open on purpose when the output refused a piece; nothing
    // more is going to be written.
    if (!PupilSections(out, summary, klass)) return false;
    out.Close();  // tbody
    out.Close();  // table
    out.Close();  // section
    return true;
}

// Both pages open alike: the same title, style and heading line; the
// practice's style only where it shows.
void Head(Writer& out, const QString& heading, bool practice = false) {
    // Leaves html and body open for the whole page: Finish() closes them, so no caller closes the
    // body itself.
    out.Document({{"lang", u"ru"_s}});
    out.Open("head");
    out.Empty("meta", {{"charset", u"utf-8"_s}});
    out.Element("title", u"Журнал результатов"_s);
    out.Style(kPageStyle);
    if (practice) out.Style(kPracticeStyle);
    out.Close();
    // The head was closed just above; a style written after this point would stand in the body.
    out.Open("body");
    out.Element("h1", heading);
}

QString Hint(const SourceError& failure) {
    if (failure.kind == Source::Kind::Server)
        return u"Спросите администратора школы, работает ли сервер журнала и может ли ваша учётная запись читать журнал. "_s
               u"Когда сервер снова доступен, откройте «Журнал результатов» ещё раз."_s;
    // Reached for a journal in a file; a server's trouble was answered above whatever its kind.
    // Each kind has its own advice, and the text at the end serves those without one.
    switch (failure.trouble) {
    case SourceError::Trouble::Missing:
        return u"Журнал появляется на компьютере, когда на нём первый раз пройден тест. Пройдите тест один раз на этом "_s
               u"компьютере или откройте журнал, собранный с другого компьютера. Если ученики сдают результаты на школьный "_s
               u"сервер, попросите администратора настроить на этом компьютере журнал на сервере."_s;
    case SourceError::Trouble::Denied:
        return u"Журнал лежит в папке, в которую вашей учётной записи нельзя войти: он есть, но закрыт для вас. "_s
               u"Попросите администратора дать вам право на эту папку (например, включить вас в её группу) или "_s
               u"перенести журнал в папку, открытую для вас."_s;
    case SourceError::Trouble::Busy:
        return u"Журнал сейчас занят: закройте программу теста на этом компьютере, подождите немного и откройте "_s
               u"«Журнал результатов» ещё раз."_s;
    case SourceError::Trouble::Other: break;
    }
    return u"Этот файл не удаётся прочитать как журнал. Покажите это сообщение администратору школы: он восстановит "_s
           u"журнал из копии или настроит новый."_s;
}

bool HasCyrillic(const QString& text) {
    // U+0400 to U+04FF is the Cyrillic block of Unicode. One such letter is enough, so a Russian
    // sentence with a Latin file name in it counts as Russian.
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x0400 && c.unicode() <= 0x04ff; });
}

// The cause in Russian: what the server or the database said in its own
// language follows in brackets.
QString CauseInWords(const SourceError& failure) {
    // A cause already in Russian is shown as it is, and an empty one stays empty, so that no empty
    // brackets appear.
    if (failure.cause.isEmpty() || HasCyrillic(failure.cause)) return failure.cause;
    return (failure.kind == Source::Kind::Server ? u"сервер журнала отказал ("_s : u"журнал не открылся ("_s) +
           failure.cause + u')';
}

}  // namespace

QString FailurePage(const SourceError& failure, const QDateTime& made) {
    QByteArray page;
    // Collects the page in memory, and as it refuses nothing the answer of Finish() is not needed.
    // The pieces are joined as UTF-8 and turned into a QString once at the end.
    Writer out([&page](QByteArrayView piece) {
        page += piece;
        return true;
    });
    Head(out, u"Журнал результатов не удалось прочитать"_s);
    out.Element("p", {{"class", u"made"_s}}, u"Составлен "_s + Moment(made) + u'.');
    out.Open("section", {{"class", u"failure"_s}});
    out.Open("p", {{"class", u"journal"_s}});
    out.Text(failure.kind == Source::Kind::Server ? u"Журнал на сервере: "_s : u"Файл журнала: "_s);
    // The journal's name and the cause below are outside text and go through the Writer like any
    // other, which escapes them.
    out.Element("b", failure.journal);
    out.Close();
    out.Element("p", {{"class", u"cause"_s}}, u"Причина: "_s + CauseInWords(failure));
    out.Element("p", {{"class", u"hint"_s}}, Hint(failure));
    out.Close();
    out.Finish();
    return QString::fromUtf8(page);
}

// Whole percent, halves away from zero: 1 of 8 is 12.5 and gives 13. A fact not asked gives 0, so
// `asked` has to be looked at where the difference matters.
int SharePercent(const PairCount& count) { return count.asked ? int(std::lround(100.0 * count.wrong / count.asked)) : 0; }

namespace {

// The page's opening lines: when it was made, from which journals, the
// dates and the choice.
void Opening(Writer& out, const Summary& summary, const Filter& filter, const QDateTime& made, const PageOptions& options) {
    // The number is that of the whole summary, also on the page of a single class, which gives its
    // own number further down.
    out.Element("p", {{"class", u"made"_s}},
                u"Составлен "_s + Moment(made) + u". Всего "_s + Attempts(summary.runCount) + u'.');
    if (!options.sources.empty()) {
        out.Open("p", {{"class", u"sources"_s}});
        out.Text(options.sources.size() == 1 ? u"Журнал: "_s : u"Журналы: "_s);
        for (std::size_t i = 0; i < options.sources.size(); ++i) {
            if (i) out.Text(u", "_s);
            out.Element("span", {{"class", u"source"_s}}, SourceInWords(options.sources[i]));
        }
        out.Close();
    }
    if (const QString period = Period(summary, filter); !period.isEmpty()) {
        // Only an end that is known has a date here. Period() has text as soon as one end is
        // valid, and the other attribute then comes out empty.
        const QDate from = filter.since.isValid() ? filter.since : summary.firstDay;
        const QDate to = filter.until.isValid() ? filter.until : summary.lastDay;
        out.Element("p",
                    {{"class", u"period"_s}, {"data-from", from.toString(Qt::ISODate)}, {"data-to", to.toString(Qt::ISODate)}},
                    u"Даты: "_s + period + u'.');
    }
    if (!filter.IsEmpty()) out.Element("p", {{"class", u"chosen"_s}}, u"Отбор: "_s + Chosen(filter) + u'.');
    Troubles(out, options);
}

// All classes on one page. Class() flushes after each pupil, the loop after each class, and
// Finish() hands over the rest, so memory is bound by a piece and the largest part between two
// flushes. After a refusal it returns false without finishing, and the receiver is left with an
// unfinished page.
bool WritePage(const Summary& summary, const Filter& filter, const QDateTime& made, const PageOptions& options,
               const Writer::Take& take) {
    Writer out(take);
    Head(out, u"Журнал результатов: таблица умножения"_s, ShowsPractice(summary));
    Opening(out, summary, filter, made, options);
    if (summary.classes.empty()) {
        out.Element("p", {{"class", u"empty"_s}},
                    filter.IsEmpty() ? u"В журнале нет ни одной попытки."_s : u"Ни одна попытка не подходит под отбор."_s);
    }
    for (const ClassSummary& klass : summary.classes)
        if (!Class(out, summary, klass, filter, options) || !out.Flush()) return false;
    return out.Finish();
}

Writer::Take Into(QIODevice& out) {
    // The device is kept by reference and must live as long as the writer that uses this. A failed
    // write returns -1 and a short one fewer bytes; both count as a refusal and stop the page.
    return [&out](QByteArrayView piece) { return out.write(piece.data(), piece.size()) == piece.size(); };
}

// One line of the overview: the class, linked to its page, and its figures.
void OverviewLine(Writer& out, const Summary& summary, const ClassSummary& klass, const QString& page, bool practice) {
    // The same pupils as on the class's own page, so the numbers in this line match the ones
    // behind its link.
    const std::vector<const PupilSummary*> pupils = ListedPupils(summary, klass);
    const auto needing = int(std::count_if(pupils.begin(), pupils.end(),
                                           [](const PupilSummary* p) { return p->help != HelpReason::None; }));
    out.Open("tr", {{"class", u"class-line"_s}, {"data-needing", needing}});
    out.Open("td", {{"class", u"class-name"_s}});
    out.Element("a", {{"href", page}}, IsNoClass(klass.className) ? u"Без класса"_s : klass.className);
    out.Close();
    out.Element("td", {{"class", u"number pupils"_s}},
                summary.withList && klass.listed > 0
                    ? Num(qint64(pupils.size())) + kNoBreak + u"из"_s + kNoBreak + Num(klass.listed)
                    : Num(qint64(pupils.size())));
    out.Element("td", {{"class", u"number attempts"_s}}, Num(klass.runCount));
    out.Element("td", {{"class", u"number right"_s}}, Percent(RightPercent(klass.right, klass.runCount)));
    out.Element("td", {{"class", needing ? u"number needing some"_s : u"number needing"_s}}, Num(needing));
    // The flag is the one that decided the headings, not whether this class has any practice; a
    // row with fewer cells would not fit the table.
    if (practice) PracticeOverviewCells(out, klass);
    out.Close();
}

}  // namespace

// Passes on to the overload above, told apart by the order of its last two parameters.
bool WritePage(const Summary& summary, const Filter& filter, const QDateTime& made, QIODevice& out, const PageOptions& options) {
    return WritePage(summary, filter, made, options, Into(out));
}

QString ClassPageName(const ClassSummary& klass, std::size_t number) {
    QString name;
    // Letters of any alphabet and figures stay; spaces, slashes and other signs become '-', which
    // keeps path separators out of the file name.
    for (const QChar c : IsNoClass(klass.className) ? u"без класса"_s : AsNamed(klass.className))
        name += c.isLetterOrNumber() ? c : QChar(u'-');
    // The number counts from 1, with zeros to three figures, so names sort in the order of the
    // classes. It also keeps apart two classes whose names come out alike. Number 0 with «5 А»
    // gives "001-5-А.html". The name is cut to 40 characters.
    return QStringLiteral("%1-%2.html").arg(number + 1, 3, 10, QLatin1Char('0')).arg(name.left(40));
}

// `pages` holds the link for each class at the class's own index and must have at least as many
// entries, as they are read without a check.
bool WriteOverview(const Summary& summary, const Filter& filter, const QDateTime& made, const std::vector<QString>& pages,
                   QIODevice& file, const PageOptions& options) {
    Writer out(Into(file));
    Head(out, u"Журнал результатов: классы"_s, ShowsPractice(summary));
    Opening(out, summary, filter, made, options);
    if (summary.classes.empty())
        out.Element("p", {{"class", u"empty"_s}},
                    filter.IsEmpty() ? u"В журнале нет ни одной попытки."_s : u"Ни одна попытка не подходит под отбор."_s);
    out.Element("p", {{"class", u"overview-note"_s}}, u"Строка на класс; страница класса открывается по его названию."_s);
    out.Open("table", {{"class", u"classes"_s}});
    out.Open("thead");
    out.Open("tr");
    for (const QString& heading : {u"Класс"_s, u"Учеников"_s, u"Попыток"_s, u"Верных ответов"_s, u"Нужна помощь"_s})
        out.Element("th", heading);
    // Decided once for the whole table: a single class with practice gives every line the extra
    // cells, as the headings need them.
    const bool practice = ShowsPractice(summary);
    if (practice) PracticeOverviewHeadings(out);
    out.Close();
    out.Close();
    out.Open("tbody");
    for (std::size_t c = 0; c < summary.classes.size(); ++c) {
        OverviewLine(out, summary, summary.classes[c], pages[c], practice);
        if (!out.Flush()) return false;
    }
    out.Close();
    out.Close();
    return out.Finish();
}

// `klass` is an index into the summary's classes and must be in range. `overview` is the link back
// to the page of all classes.
bool WriteClassPage(const Summary& summary, std::size_t klass, const Filter& filter, const QDateTime& made,
                    const QString& overview, QIODevice& file, const PageOptions& options) {
    Writer out(Into(file));
    // The practice's style goes in only if this class has practice, whatever the others have.
    Head(out, u"Журнал результатов: "_s + ClassHeading(summary.classes[klass]), summary.classes[klass].practice.has_value());
    out.Open("p", {{"class", u"back"_s}});
    out.Element("a", {{"href", overview}}, u"← Все классы"_s);
    out.Close();
    Opening(out, summary, filter, made, options);
    // Class() returns false as soon as a piece is refused, and the page is then left as it is.
    if (!Class(out, summary, summary.classes[klass], filter, options)) return false;
    return out.Finish();
}

// The whole page in memory, joined from the same pieces a file would get. The function given takes
// everything, so the result of WritePage() is not looked at.
QString Page(const Summary& summary, const Filter& filter, const QDateTime& made, const PageOptions& options) {
    QByteArray page;
    WritePage(summary, filter, made, options, [&page](QByteArrayView piece) {
        page += piece;
        return true;
    });
    return QString::fromUtf8(page);
}

}  // namespace report
