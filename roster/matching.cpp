// SPDX-License-Identifier: GPL-3.0-or-later
#include "roster/matching.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <utility>

namespace report {

namespace {

// Latin letters typed for Cyrillic ones.  In a name, only those that look
// alike; in a class name also the letters a pupil types on the Latin layout
// for the class letter he means (B for «Б», V for «В», G for «Г», D for «Д»).
struct LatinLetter {
    char16_t latin;
    char16_t inName;   // 0: kept
    char16_t inClass;  // 0: kept
};
constexpr LatinLetter kLatinLetters[] = {
    {u'A', u'А', u'А'}, {u'B', u'В', u'Б'}, {u'C', u'С', u'С'}, {u'D', 0, u'Д'},    {u'E', u'Е', u'Е'},
    {u'G', 0, u'Г'},    {u'H', u'Н', u'Н'}, {u'K', u'К', u'К'}, {u'M', u'М', u'М'}, {u'O', u'О', u'О'},
    {u'P', u'Р', u'Р'}, {u'T', u'Т', u'Т'}, {u'V', 0, u'В'},    {u'X', u'Х', u'Х'}, {u'Y', u'У', u'У'},
    {u'a', u'а', u'а'}, {u'b', 0, u'б'},    {u'c', u'с', u'с'}, {u'd', 0, u'д'},    {u'e', u'е', u'е'},
    {u'g', 0, u'г'},    {u'k', 0, u'к'},    {u'm', 0, u'м'},    {u'o', u'о', u'о'}, {u'p', u'р', u'р'},
    {u'v', 0, u'в'},    {u'x', u'х', u'х'}, {u'y', u'у', u'у'},
};

struct LatinTables {
    std::array<char16_t, 128> name{};
    std::array<char16_t, 128> klass{};
    LatinTables() {
        for (const LatinLetter& letter : kLatinLetters) {
            name[letter.latin] = letter.inName;
            klass[letter.latin] = letter.inClass;
        }
    }
};
const LatinTables kLatin;

bool IsBlank(QChar c) { return c.isSpace() || c == QChar(0x00A0) || c == QChar(0x202F); }
bool IsDash(QChar c) { return c == u'-' || (c.unicode() >= 0x2010 && c.unicode() <= 0x2015) || c == QChar(0x2212); }
bool IsQuote(QChar c) {
    return c == u'"' || c == u'\'' || c == u'«' || c == u'»' || c == u'„' || c == u'“' || c == u'”' || c == u'`';
}

// Blanks at the ends dropped, runs of blanks one blank, Latin look-alikes
// the Cyrillic letters, lower case, «ё» as «е».
QString Fold(QStringView text, const std::array<char16_t, 128>& latin) {
    QString out;
    out.reserve(text.size());
    bool blank = false;
    for (const QChar c : text) {
        if (IsBlank(c)) {
            blank = !out.isEmpty();
            continue;
        }
        if (blank) out += u' ';
        blank = false;
        QChar letter = c;
        if (c.unicode() < 128 && latin[c.unicode()]) letter = QChar(latin[c.unicode()]);
        letter = letter.toLower();
        if (letter == u'ё') letter = u'е';
        out += letter;
    }
    return out;
}

constexpr QChar kPartSeparator = QChar(0x1F);  // no typed name holds it

}  // namespace

QString NameKey(QStringView name) { return Fold(name, kLatin.name); }

QString ClassKey(QStringView className) {
    const QString folded = Fold(className, kLatin.klass);
    // Quotes around the letter («3 "Б"») and blanks, hyphens and dots
    // between the number and the letter go.
    QString out;
    out.reserve(folded.size());
    for (qsizetype i = 0; i < folded.size(); ++i) {
        const QChar c = folded[i];
        if (IsQuote(c)) continue;
        if ((IsBlank(c) || IsDash(c) || c == u'.') && !out.isEmpty() && out.back().isDigit()) {
            qsizetype next = i + 1;
            while (next < folded.size() &&
                   (IsBlank(folded[next]) || IsDash(folded[next]) || folded[next] == u'.' || IsQuote(folded[next])))
                ++next;
            if (next == folded.size() || folded[next].isLetter()) {
                i = next - 1;
                continue;
            }
        }
        out += c;
    }
    return out;
}

QString PupilNameKey(QStringView firstName, QStringView surname) {
    // The words of both fields, in an order that does not depend on which
    // field holds which.
    QStringList words = NameKey(firstName).split(u' ', Qt::SkipEmptyParts);
    words += NameKey(surname).split(u' ', Qt::SkipEmptyParts);
    words.sort();
    return words.join(u' ');
}

int EditDistance(QStringView a, QStringView b, int bound) {
    // What both begin and end with costs nothing.
    while (!a.isEmpty() && !b.isEmpty() && a.front() == b.front()) {
        a = a.mid(1);
        b = b.mid(1);
    }
    while (!a.isEmpty() && !b.isEmpty() && a.back() == b.back()) {
        a.chop(1);
        b.chop(1);
    }
    const qsizetype n = a.size();
    const qsizetype m = b.size();
    if (std::abs(n - m) > bound) return bound + 1;
    if (n == 0 || m == 0) return int(std::max(n, m));
    // Optimal string alignment over a band of the table: rows of `a`, the
    // cells of `b` within `bound` of the diagonal.  Three rows, kept
    // between calls: the page asks for many.
    const int over = bound + 1;
    thread_local std::vector<int> rows[3];
    for (std::vector<int>& row : rows) row.assign(std::size_t(m + 1), over);
    std::vector<int>* before = &rows[0];
    std::vector<int>* previous = &rows[1];
    std::vector<int>* current = &rows[2];
    for (qsizetype j = 0; j <= std::min<qsizetype>(m, bound); ++j) (*previous)[std::size_t(j)] = int(j);
    for (qsizetype i = 1; i <= n; ++i) {
        const qsizetype from = std::max<qsizetype>(1, i - bound);
        const qsizetype to = std::min<qsizetype>(m, i + bound);
        // The cell left of the band: the first column, or outside the band
        // (a row kept from before may hold a value there).
        (*current)[std::size_t(from - 1)] = from == 1 && i <= bound ? int(i) : over;
        int rowBest = over;
        for (qsizetype j = from; j <= to; ++j) {
            const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            int cell = std::min({(*previous)[std::size_t(j)] + 1, (*current)[std::size_t(j - 1)] + 1,
                                 (*previous)[std::size_t(j - 1)] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                cell = std::min(cell, (*before)[std::size_t(j - 2)] + 1);
            cell = std::min(cell, over);
            (*current)[std::size_t(j)] = cell;
            rowBest = std::min(rowBest, cell);
        }
        if (rowBest > bound) return over;
        std::vector<int>* done = before;
        before = previous;
        previous = current;
        current = done;
    }
    return std::min((*previous)[std::size_t(m)], over);
}

int AllowedDistance(qsizetype length) {
    if (length < 4) return 0;
    if (length < 8) return 1;
    return 2;
}

// ---------------------------------------------------------------- the list

namespace {
QString PupilKey(const QString& classKey, const QString& nameKey) { return classKey + u'\n' + nameKey; }

// The letters a name holds, each as one of 64 bits.  One edit adds or
// removes at most two of them: names whose bits differ in more than twice
// the bound are farther apart than it, without a count.
std::uint64_t Letters(QStringView name) {
    std::uint64_t bits = 0;
    for (const QChar c : name) bits |= std::uint64_t(1) << (c.unicode() % 64);
    return bits;
}
}  // namespace

RosterIndex::RosterIndex(std::vector<RosterPupil> pupils) : pupils_(std::move(pupils)) {
    pupilOrders_.reserve(pupils_.size());
    for (std::size_t i = 0; i < pupils_.size(); ++i) {
        const RosterPupil& pupil = pupils_[i];
        const QString classKey = ClassKey(pupil.className);
        auto found = classByKey_.constFind(classKey);
        int listClass;
        if (found == classByKey_.cend()) {
            listClass = int(classes_.size());
            classByKey_.insert(classKey, listClass);
            classes_.push_back(pupil.className.simplified());
            classPupils_.emplace_back();
        } else {
            listClass = *found;
        }
        classPupils_[std::size_t(listClass)].push_back(int(i));
        const QString first = NameKey(pupil.firstName), surname = NameKey(pupil.surname);
        pupilOrders_.emplace_back((first + u' ' + surname).trimmed(), (surname + u' ' + first).trimmed());
        letters_.push_back(Letters(pupilOrders_.back().first));
        const std::size_t length = std::size_t(pupilOrders_.back().first.size());
        if (byLength_.size() <= length) byLength_.resize(length + 1);
        byLength_[length].push_back(int(i));
        const QString key = PupilKey(classKey, PupilNameKey(pupil.firstName, pupil.surname));
        if (!pupilByKey_.contains(key)) pupilByKey_.insert(key, int(i));
    }
}

int RosterIndex::FindClass(QStringView className) const { return classByKey_.value(ClassKey(className), -1); }

PupilMatch RosterIndex::Match(const QString& className, const QString& firstName, const QString& surname) const {
    const QString spelling = className + kPartSeparator + firstName + kPartSeparator + surname;
    if (auto known = answered_.constFind(spelling); known != answered_.cend()) return *known;

    PupilMatch match;
    const QString classKey = ClassKey(className);
    match.listClass = classByKey_.value(classKey, -1);
    const QString nameKey = PupilNameKey(firstName, surname);
    if (auto exact = pupilByKey_.constFind(PupilKey(classKey, nameKey)); exact != pupilByKey_.cend()) {
        match.kind = PupilMatch::Kind::Exact;
        match.pupil = *exact;
    } else {
        // The nearest pupil of the class, or when none of the class is near,
        // of the whole list; on a tie the first in list order.
        const QString typed = TypedName(firstName, surname);
        const std::uint64_t typedLetters = Letters(typed);
        const int allowed = AllowedDistance(typed.size());
        int best = allowed + 1;
        const auto consider = [&](int pupil) {
            const int bound = best - 1;
            if (bound < 1) return;
            const int distance = Distance(typed, typedLetters, pupil, bound);
            if (distance < best) {
                best = distance;
                match.pupil = pupil;
            }
        };
        if (allowed > 0 && match.listClass >= 0)
            for (int pupil : classPupils_[std::size_t(match.listClass)]) consider(pupil);
        // A pupil who typed the wrong class, or a class the list lacks.
        if (allowed > 0 && match.pupil < 0)
            for (int pupil : OfLength(typed.size(), allowed)) consider(pupil);
        if (match.pupil >= 0) {
            match.kind = PupilMatch::Kind::Near;
            match.distance = best;
        }
    }
    answered_.insert(spelling, match);
    return match;
}

// The two fields as typed, compared with a pupil's names in both orders.
QString RosterIndex::TypedName(const QString& firstName, const QString& surname) {
    return (NameKey(firstName) + u' ' + NameKey(surname)).trimmed();
}

std::vector<int> RosterIndex::OfLength(qsizetype length, int allowed) const {
    std::vector<int> pupils;
    for (qsizetype l = std::max<qsizetype>(0, length - allowed); l <= length + allowed; ++l)
        if (l < qsizetype(byLength_.size()))
            pupils.insert(pupils.end(), byLength_[std::size_t(l)].begin(), byLength_[std::size_t(l)].end());
    std::sort(pupils.begin(), pupils.end());
    return pupils;
}

int RosterIndex::Distance(const QString& typed, std::uint64_t typedLetters, int pupil, int bound) const {
    if (std::popcount(typedLetters ^ letters_[std::size_t(pupil)]) > 2 * bound) return bound + 1;
    const auto& [ordered, swapped] = pupilOrders_[std::size_t(pupil)];
    return std::min(EditDistance(typed, ordered, bound), EditDistance(typed, swapped, bound));
}

std::vector<RosterIndex::Near> RosterIndex::NearPupils(const QString& className, const QString& firstName,
                                                       const QString& surname) const {
    const QString typed = TypedName(firstName, surname);
    const std::uint64_t typedLetters = Letters(typed);
    const QString nameKey = PupilNameKey(firstName, surname);
    const int allowed = AllowedDistance(typed.size());
    const int listClass = FindClass(className);
    std::vector<Near> near;
    const auto consider = [&](int pupil) {
        const int distance = PupilNameKey(pupils_[std::size_t(pupil)].firstName, pupils_[std::size_t(pupil)].surname) == nameKey
                                 ? 0
                                 : Distance(typed, typedLetters, pupil, allowed);
        if (distance <= allowed) near.push_back({pupil, distance});
    };
    if (listClass >= 0) {
        for (int pupil : classPupils_[std::size_t(listClass)]) consider(pupil);
    } else {
        for (int pupil : OfLength(typed.size(), allowed)) consider(pupil);
    }
    std::stable_sort(near.begin(), near.end(), [](const Near& a, const Near& b) { return a.distance < b.distance; });
    return near;
}

std::vector<int> PupilsWithoutRuns(const RosterIndex& index, int listClass, const std::vector<int>& matched) {
    std::vector<bool> seen(index.Pupils().size(), false);
    for (int pupil : matched)
        if (pupil >= 0 && std::size_t(pupil) < seen.size()) seen[std::size_t(pupil)] = true;
    std::vector<int> without;
    for (int pupil : index.PupilsOf(listClass))
        if (!seen[std::size_t(pupil)]) without.push_back(pupil);
    return without;
}

// ---------------------------------------------------------------- without a list

namespace {

// How far a spelling is from how a teacher writes it: blanks at the ends or
// doubled, Latin letters (typed for Cyrillic ones), a word that begins in
// lower case.  Fewer is tidier.
int Untidiness(const QString& spelling) {
    int faults = 0;
    if (spelling != spelling.simplified()) ++faults;
    bool latin = false, lowerStart = false;
    QChar previous = u' ';
    for (const QChar c : spelling) {
        if (c.script() == QChar::Script_Latin) latin = true;
        if (c.isLower() && !previous.isLetter()) lowerStart = true;
        previous = c;
    }
    if (latin) ++faults;
    if (lowerStart) ++faults;
    return faults;
}

}  // namespace

SpellingGroups::SpellingGroups(Key key) : key_(std::move(key)) {}

void SpellingGroups::Add(const QString& spelling, std::int64_t runs) {
    const QString key = key_(spelling);
    auto group = groupByKey_.constFind(key);
    int at;
    if (group == groupByKey_.cend()) {
        at = int(groups_.size());
        groupByKey_.insert(key, at);
        groups_.emplace_back();
    } else {
        at = *group;
    }
    std::vector<Counted>& counted = groups_[std::size_t(at)];
    auto same = std::find_if(counted.begin(), counted.end(), [&](const Counted& c) { return c.spelling == spelling; });
    if (same == counted.end()) {
        counted.push_back({spelling, runs});
        groupBySpelling_.insert(spelling, at);
    } else {
        same->runs += runs;
    }
    settled_ = false;
}

// Orders each group: the shown spelling first.
void SpellingGroups::Settle() const {
    if (settled_) return;
    auto& groups = const_cast<std::vector<std::vector<Counted>>&>(groups_);
    for (std::vector<Counted>& counted : groups)
        std::sort(counted.begin(), counted.end(), [](const Counted& a, const Counted& b) {
            if (a.runs != b.runs) return a.runs > b.runs;
            const int untidyA = Untidiness(a.spelling), untidyB = Untidiness(b.spelling);
            if (untidyA != untidyB) return untidyA < untidyB;
            return a.spelling < b.spelling;
        });
    settled_ = true;
}

QString SpellingGroups::Shown(const QString& spelling) const {
    Settle();
    auto group = groupBySpelling_.constFind(spelling);
    if (group == groupBySpelling_.cend()) return spelling;
    return groups_[std::size_t(*group)].front().spelling;
}

std::vector<SpellingGroups::Group> SpellingGroups::Merged() const {
    Settle();
    std::vector<Group> merged;
    for (const std::vector<Counted>& counted : groups_) {
        if (counted.size() < 2) continue;
        Group group;
        group.shown = counted.front().spelling;
        for (const Counted& c : counted) {
            group.spellings.push_back(c.spelling);
            group.runs += c.runs;
        }
        merged.push_back(std::move(group));
    }
    std::sort(merged.begin(), merged.end(), [](const Group& a, const Group& b) { return a.shown < b.shown; });
    return merged;
}

QString PupilSpelling(const QString& firstName, const QString& surname) {
    return firstName + kPartSeparator + surname;
}

void SplitPupilSpelling(const QString& spelling, QString& firstName, QString& surname) {
    const qsizetype at = spelling.indexOf(kPartSeparator);
    firstName = at < 0 ? spelling : spelling.left(at);
    surname = at < 0 ? QString() : spelling.mid(at + 1);
}

QString PupilSpellingKey(QStringView spelling) {
    const qsizetype at = spelling.indexOf(kPartSeparator);
    if (at < 0) return PupilNameKey(spelling, QStringView());
    return PupilNameKey(spelling.left(at), spelling.mid(at + 1));
}

}  // namespace report
