// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/page.h"

#include <algorithm>
#include <functional>
#include <cmath>
#include <cstdlib>

#include "report/escaping.h"

using namespace Qt::StringLiterals;

namespace report {

namespace {

// The limit is for a class's list alone; a pupil's own list is given its full size as the limit
// and so shows each fact got wrong.
constexpr int kMostOftenWrong = 10;  // facts listed in words per class
// Joins the parts of a fact, a count or a percentage, so that «7 × 8 = 56» or «3 из 10» is not
// split at the end of a line, as it could be at an ordinary space.
constexpr QChar kNoBreak = u'\u00a0';

// The class names here are tied by hand to the markup the functions below write: a name changed in
// one place alone loses its styling without an error. Paging is decided here too. A class starts a
// new sheet unless it is the first section, and a table row, a flex row or a pupil's section is
// kept in one piece where the sheet has room.
const char* const kStyle = R"css(
@page { size: A4; margin: 14mm 12mm; }
html { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
body { font-family: "DejaVu Sans", "Liberation Sans", Arial, sans-serif; font-size: 10pt; color: #222;
       max-width: 186mm; margin: 8mm auto; line-height: 1.35; }
h1 { font-size: 17pt; margin: 0 0 1mm; }
h2 { font-size: 14pt; margin: 0 0 2mm; border-bottom: 2px solid #b2182b; padding-bottom: 1mm; }
h3 { font-size: 11pt; margin: 4mm 0 1mm; }
h4 { font-size: 10pt; margin: 0 0 1mm; }
p { margin: 0 0 2mm; }
.made, .chosen { color: #555; }
.empty { font-size: 12pt; margin-top: 10mm; }
.failure { font-size: 12pt; margin-top: 8mm; }
.failure .hint { margin-top: 5mm; padding: 3mm 4mm; border-left: 3px solid #b2182b; background: #f7f7f7; }
section.class { break-before: page; margin-top: 6mm; }
section.class:first-of-type { break-before: auto; }
table.pupils { border-collapse: collapse; width: 100%; margin: 2mm 0 4mm; }
table.pupils th, table.pupils td { border: 1px solid #bbb; padding: 0.8mm 2mm; text-align: left; vertical-align: top; }
table.pupils th { background: #f2f2f2; font-weight: bold; }
table.pupils td.number { text-align: right; }
table.pupils td.date { white-space: nowrap; }
table.pupils tr { break-inside: avoid; }
.row { display: flex; gap: 6mm; align-items: flex-start; margin-bottom: 3mm; break-inside: avoid; }
.row > div { flex: none; }
.table p { max-width: 420px; margin-top: 1mm; font-size: 8.5pt; }
.side { width: 62mm; }
.side .grades { margin-bottom: 3mm; }
.weak ol { font-size: 9pt; }
ol.facts, ul.facts { margin: 0; padding-left: 6mm; }
section.pupil { break-inside: avoid; border-top: 1px solid #ddd; padding-top: 1mm; }
section.pupil .row { margin-bottom: 1mm; }
svg text { font-family: "DejaVu Sans", "Liberation Sans", Arial, sans-serif; }
)css";

// An invalid QDateTime gives an empty string here, not an error.
QString Moment(const QDateTime& time) { return time.toString(QStringLiteral("dd.MM.yyyy HH:mm")); }

// As Moment() writes the run's local time, written here without the general
// formatter: the page gives every run of every pupil its time.
QString Date(const RunMark& run) {
    constexpr std::int64_t kDayMs = 86400000;
    constexpr int kMostOffsetMinutes = 14 * 60;
    // The arithmetic below is for runs that have a time and an offset of at most 14 hours either
    // way, 840 minutes. Others go through QDateTime, which is slower but decides for itself what
    // such a time looks like.
    if (run.utcMs == RunMark::kNoTime || std::abs(run.utcOffsetMinutes) > kMostOffsetMinutes) return Moment(run.Local());
    // With the offset added, the count of milliseconds reads as a wall clock, so plain division
    // gives the local day and minute.
    const std::int64_t local = run.utcMs + std::int64_t(run.utcOffsetMinutes) * 60000;
    // Integer division rounds towards zero, so a time before 1970 needs one day less, or the
    // minutes below would be negative. With local = -60000 the quotient is 0, days becomes -1 and
    // the minutes come to 1439, which is 23:59 on 31.12.1969. An exact multiple of a day has no
    // remainder and is not moved.
    const std::int64_t days = local / kDayMs - (local % kDayMs < 0 ? 1 : 0);
    const std::int64_t minutes = (local - days * kDayMs) / 60000;
    const QDate date = QDate::fromJulianDay(days + QDate(1970, 1, 1).toJulianDay());
    // The layout below has room for exactly four figures of the year; put() would drop the leading
    // figures of a longer one.
    if (date.year() < 1000 || date.year() > 9999) return Moment(run.Local());
    // Exactly the 16 characters of «01.09.2026 08:15», with no terminating zero: the length is
    // given to QString at the end, which makes its own copy, so the array may live on the stack.
    char16_t text[16];
    // Writes the figures from right to left and fills the rest of the width with zeros: put(3, 9,
    // 2) sets '9' at index 4 and then '0' at index 3.
    auto put = [&](int at, int value, int width) {
        for (int i = width - 1; i >= 0; --i, value /= 10) text[at + i] = char16_t(u'0' + value % 10);
    };
    put(0, date.day(), 2);
    text[2] = u'.';
    put(3, date.month(), 2);
    text[5] = u'.';
    put(6, date.year(), 4);
    text[10] = u' ';
    put(11, int(minutes / 60), 2);
    text[13] = u':';
    put(14, int(minutes % 60), 2);
    return QString(reinterpret_cast<const QChar*>(text), 16);
}

QString Number(int n) { return QString::number(n); }

// The name is escaped here, so callers add the result to the markup as it is. Escaping it a second
// time would show the entities as text.
QString Pupil(const PupilSummary& pupil) { return HtmlEscaped(PupilName(pupil.firstName, pupil.surname)); }

QString FactInWords(const Fact& fact) {
    return Number(fact.factor1) + kNoBreak + u"×"_s + kNoBreak + Number(fact.factor2) + kNoBreak + u'=' + kNoBreak +
           Number(fact.product);
}

QString Percent(const PairCount& count) { return Number(SharePercent(count)) + kNoBreak + u'%'; }

QString CountWords(const PairCount& count) { return Number(count.wrong) + kNoBreak + u"из"_s + kNoBreak + Number(count.asked); }

// White for no wrong answers, deep red from half of them wrong on: a fact
// that half the answers get wrong needs the teacher as much as one that all do.
double Intensity(double share) { return std::min(1.0, 2 * share); }

// The share is stretched by Intensity() before the colours are mixed, so a quarter of the answers
// wrong already lies halfway: 0.25 becomes 0.5 and gives rgb(217,140,149). From 0.5 on the colour
// stays rgb(178,24,43).
QString Shade(double share) {
    share = Intensity(share);
    auto mix = [share](int from, int to) { return int(std::lround(from + (to - from) * share)); };
    return QStringLiteral("rgb(%1,%2,%3)").arg(mix(255, 178)).arg(mix(255, 24)).arg(mix(255, 43));
}

// An SVG text centred on x; `attributes` are further ones, `content` is
// page text already (numbers, or escaped).
QString Label(int x, int y, int size, const QString& attributes, const QString& content) {
    // `attributes` and `content` are joined on with + and not put in by arg(), so a percent sign
    // in them cannot be taken for a place to fill.
    return QStringLiteral("<text x=\"%1\" y=\"%2\" text-anchor=\"middle\" font-size=\"%3\"").arg(x).arg(y).arg(size) +
           (attributes.isEmpty() ? QString() : u' ' + attributes) + u'>' + content + u"</text>"_s;
}

const QString kBold = QStringLiteral("font-weight=\"bold\"");

void GradeChart(QString& html, const ClassSummary& klass) {
    constexpr int kBar = 34, kGap = 14, kHeight = 100, kTop = 16, kLeft = 8;
    // At least 1, because the bar heights divide by it and a class may have no graded runs. The
    // grades must not be an empty container, since the result of max_element is read at once.
    const int most = std::max(1, *std::max_element(klass.grades.begin(), klass.grades.end()));
    const int width = kLeft + int(klass.grades.size()) * (kBar + kGap);
    html += u"<div class=\"grades\"><h4>Оценки за все запуски</h4>"_s;
    html += QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" role=\"img\">")
                .arg(width)
                .arg(kTop + kHeight + 20);
    // arg() fills the lowest numbered place wherever it occurs, so the first value goes to both y1
    // and y2 and keeps the line level.
    html += QStringLiteral("<line x1=\"0\" y1=\"%1\" x2=\"%2\" y2=\"%1\" stroke=\"#888\"/>").arg(kTop + kHeight).arg(width);
    for (std::size_t i = 0; i < klass.grades.size(); ++i) {
        const int grade = kLowestGrade + int(i);
        const int runs = klass.grades[i];
        // The most frequent grade gets the full 100 units and the others their proportion: 3 runs
        // where the most is 8 give 37.5, rounded to 38.
        const int height = int(std::lround(double(kHeight) * runs / most));
        const int x = kLeft + int(i) * (kBar + kGap);
        html += QStringLiteral("<g class=\"bar\" data-grade=\"%1\">").arg(grade);
        // SVG counts y downwards, so a bar standing on the base line starts at the base less its
        // height. The number of runs is written 3 units above that same edge and moves with it.
        html += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"%5\"/>")
                    .arg(x)
                    .arg(kTop + kHeight - height)
                    .arg(kBar)
                    .arg(height)
                    .arg(grade == kLowestGrade ? QStringLiteral("#d6604d") : QStringLiteral("#4393c3"));
        html += Label(x + kBar / 2, kTop + kHeight - height - 3, 11, QStringLiteral("class=\"runs\""), Number(runs));
        html += Label(x + kBar / 2, kTop + kHeight + 15, 12, kBold, Number(grade));
        html += u"</g>"_s;
    }
    html += u"</svg></div>"_s;
}

void FactTable(QString& html, const ClassSummary& klass) {
    constexpr int kCell = 42;
    // One more row and column than there are factors: index 0 holds the headings. That is why a
    // cell's corner is simply factor × 42, and 3 × 7 stands at x = 294, y = 126.
    const int size = kCell * (kTableSize + 1);
    html += u"<div class=\"table\"><h4>Доля неверных ответов по примерам</h4>"_s;
    html += QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%1\" role=\"img\">").arg(size);
    html += Label(kCell / 2, kCell / 2 + 5, 14, kBold, u"×"_s);
    for (int k = 1; k <= kTableSize; ++k) {
        html += Label(k * kCell + kCell / 2, kCell / 2 + 5, 14, kBold, Number(k));  // second factors, across
        html += Label(kCell / 2, k * kCell + kCell / 2 + 5, 14, kBold, Number(k));  // first factors, down
    }
    for (int f1 = 1; f1 <= kTableSize; ++f1) {
        for (int f2 = 1; f2 <= kTableSize; ++f2) {
            const PairCount& count = klass.table[f1 - 1][f2 - 1];
            const int x = f2 * kCell, y = f1 * kCell;
            // A fact not asked has no share; the 0 avoids dividing by zero, and `count.asked` is
            // tested again below to draw it grey, not white as a fact without mistakes.
            const double share = count.asked ? double(count.wrong) / count.asked : 0;
            html += QStringLiteral("<g class=\"cell\" data-factor1=\"%1\" data-factor2=\"%2\">").arg(f1).arg(f2);
            html += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%3\" fill=\"%4\" stroke=\"#999\"/>")
                        .arg(x)
                        .arg(y)
                        .arg(kCell)
                        .arg(count.asked ? Shade(share) : QStringLiteral("#eeeeee"));
            // White ink needs a dark enough ground. Intensity() doubles the share, so the change
            // comes at a share above 0.3, not 0.6.
            const QString ink = Intensity(share) > 0.6 ? QStringLiteral("#ffffff") : QStringLiteral("#222222");
            const int middle = x + kCell / 2;
            if (count.asked) {
                html += Label(middle, y + 18, 12, QStringLiteral("class=\"share\" font-weight=\"bold\" fill=\"%1\"").arg(ink),
                              Percent(count));
                html += Label(middle, y + 32, 9, QStringLiteral("class=\"count\" fill=\"%1\"").arg(ink), CountWords(count));
            } else {
                html += Label(middle, y + 26, 12, QStringLiteral("class=\"share\" fill=\"#999999\""), u"—"_s);
            }
            html += u"</g>"_s;
        }
    }
    html += u"</svg><p class=\"made\">Строка — первый множитель, столбец — второй. В клетке: доля неверных ответов и сколько раз из заданных пример решён неверно; "_s
            u"серая клетка — пример не задавался.</p></div>"_s;
}

// Takes the facts in the order given and does not sort, so `most` keeps the first ones. A limit
// above the number of facts is cut to it.
void WrongFactList(QString& html, const std::vector<Fact>& facts, std::size_t most, const char* listClass) {
    html += QStringLiteral("<ol class=\"%1\">").arg(QLatin1String(listClass));
    for (std::size_t i = 0; i < std::min(most, facts.size()); ++i) {
        const Fact& fact = facts[i];
        html += u"<li><b>"_s + FactInWords(fact) + u"</b> — "_s + CountWords(fact.count) + u" ("_s +
                Percent(fact.count) + u")</li>"_s;
    }
    html += u"</ol>"_s;
}

// The grades of the pupil's runs in their order, the first and the last
// day written under them.
void GradesOverTime(QString& html, const PupilSummary& pupil) {
    // The width grows by 16 units a run between the two limits: 5 runs would need 102 and get 140,
    // 40 runs would need 662 and get 420. The pupil must have at least one run, since the first
    // and the latest are read for the dates below.
    constexpr int kStep = 16, kLeft = 22, kTop = 8, kRow = 14, kMinWidth = 140, kMaxWidth = 420;
    const int n = int(pupil.runs.size());
    const int width = std::clamp(kLeft + n * kStep, kMinWidth, kMaxWidth);
    // The points are spread by their number and not by their dates. For 5 runs in 140 units the
    // step is 108 / 4 = 27, from x = 26 to x = 134, which leaves room for the last circle. A
    // single run has no step, and dividing by n - 1 would fail.
    const double step = n > 1 ? double(width - kLeft - 10) / (n - 1) : 0;
    const int axis = kTop + kRow * (kHighestGrade - kLowestGrade);
    auto xOf = [&](int i) { return QString::number(kLeft + 4 + step * i, 'f', 1); };
    // The best grade is at the top. A grade out of the range is drawn on the nearest edge, so no
    // point leaves the picture; its title still tells the grade as it is.
    auto yOf = [&](int grade) {
        return kTop + kRow * (kHighestGrade - std::clamp(grade, kLowestGrade, kHighestGrade));
    };
    html += QStringLiteral("<svg class=\"over-time\" xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" role=\"img\">")
                .arg(width)
                .arg(axis + 22);
    for (int grade = kLowestGrade; grade <= kHighestGrade; ++grade) {
        html += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%2\" stroke=\"#ddd\"/>")
                    .arg(kLeft - 4)
                    .arg(yOf(grade))
                    .arg(width);
        html += QStringLiteral("<text x=\"4\" y=\"%1\" font-size=\"10\">%2</text>").arg(yOf(grade) + 4).arg(grade);
    }
    QStringList points;
    for (int i = 0; i < n; ++i) points << xOf(i) + u',' + Number(yOf(pupil.runs[i].grade));
    // One point makes no line; its circle alone is drawn.
    if (n > 1) html += u"<polyline fill=\"none\" stroke=\"#2166ac\" stroke-width=\"1.5\" points=\""_s + points.join(u' ') + u"\"/>"_s;
    for (int i = 0; i < n; ++i) {
        const RunMark& run = pupil.runs[i];
        // Appended piece by piece: a page holds one of these per run.
        html += u"<circle cx=\""_s;
        html += xOf(i);
        html += u"\" cy=\""_s;
        html += Number(yOf(run.grade));
        html += u"\" r=\"3\" fill=\"#2166ac\"><title>"_s;
        html += Date(run);
        html += u" — "_s;
        html += Number(run.grade);
        html += u"</title></circle>"_s;
    }
    const QString day = QStringLiteral("dd.MM.yy");
    html += QStringLiteral("<text x=\"%1\" y=\"%2\" font-size=\"9\" fill=\"#555\">%3</text>")
                .arg(kLeft - 4)
                .arg(axis + 18)
                .arg(pupil.runs.front().Local().toString(day));
    // With one run the first and the latest day are the same, so the date is written once, at the
    // left.
    if (n > 1)
        html += QStringLiteral("<text x=\"%1\" y=\"%2\" font-size=\"9\" fill=\"#555\" text-anchor=\"end\">%3</text>")
                    .arg(width)
                    .arg(axis + 18)
                    .arg(pupil.Latest().Local().toString(day));
    html += u"</svg>"_s;
}

void PupilTable(QString& html, const ClassSummary& klass) {
    html += u"<table class=\"pupils\"><thead><tr><th>Ученик</th><th>Запусков</th><th>Последняя оценка</th>"_s
            u"<th>Лучшая оценка</th><th>Последний запуск</th></tr></thead><tbody>"_s;
    for (const PupilSummary& pupil : klass.pupils) {
        html += u"<tr><td class=\"name\">"_s + Pupil(pupil) + u"</td><td class=\"number runs\">"_s +
                Number(int(pupil.runs.size())) + u"</td><td class=\"number latest\">"_s + Number(pupil.Latest().grade) +
                u"</td><td class=\"number best\">"_s + Number(pupil.bestGrade) + u"</td><td class=\"date\">"_s +
                Date(pupil.Latest()) + u"</td></tr>"_s;
    }
    html += u"</tbody></table>"_s;
}

// `flush` may take what is written so far, between pupils.
void Class(QString& html, const ClassSummary& klass, const std::function<bool()>& flush) {
    html += u"<section class=\"class\"><h2>Класс "_s + HtmlEscaped(klass.className) + u"</h2>"_s;
    html += u"<p>Учеников: "_s + Number(int(klass.pupils.size())) + u", запусков: "_s + Number(klass.runCount) + u".</p>"_s;
    PupilTable(html, klass);
    // The picture of the table beside the grades and the facts in words:
    // together they fit under the pupils of a class on one A4 page.
    html += u"<div class=\"row\">"_s;
    FactTable(html, klass);
    html += u"<div class=\"side\">"_s;
    GradeChart(html, klass);
    html += u"<div class=\"weak\"><h4>Чаще всего ошибаются (неверно из заданных)</h4>"_s;
    if (klass.wrongFacts.empty())
        html += u"<p>Ошибок нет.</p>"_s;
    else
        WrongFactList(html, klass.wrongFacts, kMostOftenWrong, "facts");
    html += u"</div></div></div>"_s;
    for (const PupilSummary& pupil : klass.pupils) {
        html += u"<section class=\"pupil\"><h3>"_s + Pupil(pupil) + u"</h3><div class=\"row\"><div>"_s;
        GradesOverTime(html, pupil);
        html += u"</div><div class=\"mistakes\">"_s;
        if (pupil.wrongFacts.empty())
            html += u"<p>Ошибок нет.</p>"_s;
        else
            WrongFactList(html, pupil.wrongFacts, pupil.wrongFacts.size(), "facts");
        html += u"</div></div></section>"_s;
        // After a refusal the section is left open: WritePage() gets the same answer from its own
        // flush() and gives the page up.
        if (!flush()) return;
    }
    html += u"</section>"_s;
}

// Returns markup: the typed names are escaped here and the caller adds the result unchanged. A
// null name means no choice was made, which is not the same test as an empty one.
QString Chosen(const Filter& filter) {
    QStringList parts;
    if (!filter.className.isNull()) parts << u"класс "_s + HtmlEscaped(filter.className);
    if (!filter.pupil.isNull()) parts << u"ученик "_s + HtmlEscaped(filter.pupil);
    if (filter.since.isValid()) parts << u"с "_s + filter.since.toString(QStringLiteral("dd.MM.yyyy"));
    if (filter.until.isValid()) parts << u"по "_s + filter.until.toString(QStringLiteral("dd.MM.yyyy"));
    return parts.join(u", "_s);
}

// Both pages open alike: the same title, style and heading line.
void Head(QString& html, const QString& heading) {
    html += u"<!DOCTYPE html>\n<html lang=\"ru\"><head><meta charset=\"utf-8\"><title>Журнал результатов</title><style>"_s;
    html += QString::fromUtf8(kStyle);
    html += u"</style></head><body><h1>"_s + heading + u"</h1>"_s;
}

QString Hint(const SourceError& failure) {
    if (failure.kind == Source::Kind::Server)
        return u"Спросите администратора школы, работает ли сервер журнала и может ли ваша учётная запись читать журнал. "_s
               u"Когда сервер снова доступен, откройте «Журнал результатов» ещё раз."_s;
    switch (failure.trouble) {
    case SourceError::Trouble::Missing:
        return u"Журнал появляется на компьютере, когда на нём первый раз пройден тест. Пройдите тест один раз на этом "_s
               u"компьютере или откройте журнал, собранный с другого компьютера. Если ученики сдают результаты на школьный "_s
               u"сервер, попросите администратора настроить на этом компьютере журнал на сервере."_s;
    case SourceError::Trouble::Busy:
        return u"Журнал сейчас занят: закройте программу теста на этом компьютере, подождите немного и откройте "_s
               u"«Журнал результатов» ещё раз."_s;
    case SourceError::Trouble::Other: break;
    }
    return u"Этот файл не удаётся прочитать как журнал. Покажите это сообщение администратору школы: он восстановит "_s
           u"журнал из копии или настроит новый."_s;
}

}  // namespace

// The journal's name and the cause come from outside the program and are escaped; the heading and
// the hint are constants and are not.
QString FailurePage(const SourceError& failure, const QDateTime& made) {
    QString html;
    Head(html, u"Журнал результатов не удалось прочитать"_s);
    html += u"<p class=\"made\">Составлен "_s + Moment(made) + u".</p>"_s;
    html += u"<section class=\"failure\"><p class=\"journal\">"_s +
            (failure.kind == Source::Kind::Server ? u"Журнал на сервере: "_s : u"Файл журнала: "_s) + u"<b>"_s +
            HtmlEscaped(failure.journal) + u"</b></p>"_s;
    html += u"<p class=\"cause\">Причина: "_s + HtmlEscaped(failure.cause) + u"</p>"_s;
    html += u"<p class=\"hint\">"_s + Hint(failure) + u"</p></section>"_s;
    html += u"</body></html>\n"_s;
    return html;
}

// Rounded to the nearest whole percent, halves away from zero: 1 wrong of 8 is 12.5 and gives 13.
// A fact not asked gives 0, so callers who must tell the two apart look at `asked`.
int SharePercent(const PairCount& count) {
    return count.asked ? int(std::lround(100.0 * count.wrong / count.asked)) : 0;
}

// Builds the page in `html` and hands it to `take` whenever enough has gathered: after each pupil,
// after each class and at the end. The pieces put together in order are the page. False means
// `take` refused one, and what it got before is then an unfinished page.
bool WritePage(const Summary& summary, const Filter& filter, const QDateTime& made,
               const std::function<bool(const QString&)>& take) {
    constexpr qsizetype kPiece = 1 << 18;
    QString html;
    bool taken = true;
    const auto flush = [&] {
        // The size is counted in UTF-16 units, 262144 of them. Once `taken` is false nothing more
        // is handed over, and each later call returns false again, which is how the refusal seen
        // in Class() reaches the loop below.
        if (taken && html.size() >= kPiece) {
            taken = take(html);
            // Without this the next piece would begin with the text already handed over.
            html.clear();
        }
        return taken;
    };
    Head(html, u"Журнал результатов: таблица умножения"_s);
    html += u"<p class=\"made\">Составлен "_s + Moment(made) + u". Запусков: "_s + Number(summary.runCount) + u".</p>"_s;
    if (!filter.IsEmpty()) html += u"<p class=\"chosen\">Отбор: "_s + Chosen(filter) + u".</p>"_s;
    if (summary.classes.empty()) {
        html += filter.IsEmpty() ? u"<p class=\"empty\">В журнале нет ни одного запуска.</p>"_s
                                 : u"<p class=\"empty\">Ни один запуск не подходит под отбор.</p>"_s;
    }
    for (const ClassSummary& klass : summary.classes) {
        Class(html, klass, flush);
        if (!flush()) return false;
    }
    html += u"</body></html>\n"_s;
    // The rest goes out whatever its size; a small page is handed over here in a single piece.
    return taken && take(html);
}

// Each piece is turned into UTF-8 by itself. This works because pieces end between whole strings
// added to the page, so no character is cut in two. A short or failed write counts as a refusal
// and ends the page.
bool WritePage(const Summary& summary, const Filter& filter, const QDateTime& made, QIODevice& out,
               const PageOptions&) {
    return WritePage(summary, filter, made, [&out](const QString& piece) {
        const QByteArray bytes = piece.toUtf8();
        return out.write(bytes) == bytes.size();
    });
}

// Collects the pieces in memory. The function given does not refuse, so the result of WritePage()
// needs no look.
QString Page(const Summary& summary, const Filter& filter, const QDateTime& made, const PageOptions&) {
    QString html;
    WritePage(summary, filter, made, [&html](const QString& piece) {
        html += piece;
        return true;
    });
    return html;
}

}  // namespace report
