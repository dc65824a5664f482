// SPDX-License-Identifier: GPL-3.0-or-later
#include "roster/matching.h"

#include <QSet>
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
    {u'A', u'А', u'А'}, {u'B', u'В', u'Б'}, {u'C', u'С', u'С'}, {u'D', 0, u'Д'},    {u'E', u'Е', u'Е'}, {u'G', 0, u'Г'},
    {u'H', u'Н', u'Н'}, {u'K', u'К', u'К'}, {u'M', u'М', u'М'}, {u'O', u'О', u'О'}, {u'P', u'Р', u'Р'}, {u'T', u'Т', u'Т'},
    {u'V', 0, u'В'},    {u'X', u'Х', u'Х'}, {u'Y', u'У', u'У'}, {u'a', u'а', u'а'}, {u'b', 0, u'б'},    {u'c', u'с', u'с'},
    {u'd', 0, u'д'},    {u'e', u'е', u'е'}, {u'g', 0, u'г'},    {u'k', 0, u'к'},    {u'm', 0, u'м'},    {u'o', u'о', u'о'},
    {u'p', u'р', u'р'}, {u'v', 0, u'в'},    {u'x', u'х', u'х'}, {u'y', u'у', u'у'},
};

struct LatinTables {
    std::array<char16_t, 128> name{};
    std::array<char16_t, 128> klass{};
    std::array<char16_t, 128> klassByLook{};  // B as the «В» it looks like
    LatinTables() {
        for (const LatinLetter& letter : kLatinLetters) {
            name[letter.latin] = letter.inName;
            klass[letter.latin] = letter.inClass;
            klassByLook[letter.latin] = letter.inClass;
        }
        klassByLook[u'B'] = u'В';
        klassByLook[u'b'] = u'в';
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

namespace {
QString ClassKeyOf(QStringView className, const std::array<char16_t, 128>& latin) {
    const QString folded = Fold(className, latin);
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
}  // namespace

QString ClassKey(QStringView className) { return ClassKeyOf(className, kLatin.klass); }
QString ClassKeyByLook(QStringView className) { return ClassKeyOf(className, kLatin.klassByLook); }

QString PupilNameKey(QStringView firstName, QStringView surname) {
    // The words of both fields, in an order that does not depend on which
    // field holds which; a given name's everyday form as the name.
    const GivenNames& names = GivenNames::Standard();
    QStringList words = NameKey(firstName).split(u' ', Qt::SkipEmptyParts);
    words += NameKey(surname).split(u' ', Qt::SkipEmptyParts);
    for (QString& word : words) word = names.Canonical(word);
    words.sort();
    return words.join(u' ');
}

bool PupilChosen(QStringView chosen, QStringView firstName, QStringView surname) {
    const QString key = PupilNameKey(chosen, {});
    if (key.contains(u' ') || key.isEmpty()) return PupilNameKey(firstName, surname) == key;
    // A given name alone («Анна») names no one pupil: it is no surname.
    if (!GivenNames::Standard().Meanings(chosen).empty()) return false;
    return PupilNameKey(firstName, surname).split(u' ').contains(key);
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

// A name as written, blanks that no page shows aside.
QString AsWritten(const QString& text) { return text.simplified(); }

// The letters a name holds, each as one of 64 bits.  One edit adds or
// removes at most two of them: names whose bits differ in more than twice
// the bound are farther apart than it, without a count.
std::uint64_t Letters(QStringView name) {
    std::uint64_t bits = 0;
    for (const QChar c : name) bits |= std::uint64_t(1) << (c.unicode() % 64);
    return bits;
}
}  // namespace

RosterIndex::RosterIndex(std::vector<RosterPupil> pupils, const GivenNames& names) : names_(&names) {
    // A line given again is the same pupil.
    QSet<QString> seen;
    for (RosterPupil& pupil : pupils) {
        const QString line = ClassKey(pupil.className) + u'\n' + AsWritten(pupil.surname) + u'\n' + AsWritten(pupil.firstName);
        if (seen.contains(line)) continue;
        seen.insert(line);
        pupils_.push_back(std::move(pupil));
    }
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
            classKeys_.push_back(classKey);
            classPupils_.emplace_back();
        } else {
            listClass = *found;
        }
        classPupils_[std::size_t(listClass)].push_back(int(i));
        pupilClasses_.push_back(listClass);
        const QString first = NameKey(pupil.firstName), surname = NameKey(pupil.surname);
        pupilOrders_.emplace_back((first + u' ' + surname).trimmed(), (surname + u' ' + first).trimmed());
        letters_.push_back(Letters(pupilOrders_.back().first));
        const std::size_t length = std::size_t(pupilOrders_.back().first.size());
        if (byLength_.size() <= length) byLength_.resize(length + 1);
        byLength_[length].push_back(int(i));
        pupilsByKey_[PupilKey(classKey, PupilNameKey(pupil.firstName, pupil.surname))].push_back(int(i));
        QStringList surnameWords = surname.split(u' ', Qt::SkipEmptyParts);
        surnameWords.sort();
        surnameKeys_.push_back(surnameWords.join(u' '));
        pupilsBySurname_[PupilKey(classKey, surnameKeys_.back())].push_back(int(i));
        givenNames_.push_back(names_->Registered(pupil.firstName));
        const QString byName = PupilKey(classKey, surnameKeys_.back()) + u'\n';
        if (givenNames_.back().empty()) pupilsByName_[byName + u'=' + first].push_back(int(i));
        for (const int name : givenNames_.back()) pupilsByName_[byName + MeaningToken(name)].push_back(int(i));
    }
}

std::vector<int> RosterIndex::ClassesOf(QStringView className) const {
    std::vector<int> found;
    const int bySound = classByKey_.value(ClassKey(className), -1);
    const int byLook = classByKey_.value(ClassKeyByLook(className), -1);
    if (bySound >= 0) found.push_back(bySound);
    if (byLook >= 0 && byLook != bySound) found.push_back(byLook);
    return found;
}

int RosterIndex::FindClass(QStringView className) const {
    const std::vector<int> found = ClassesOf(className);
    return found.size() == 1 ? found.front() : -1;
}

RosterIndex::Typed RosterIndex::Read(const QString& firstName, const QString& surname) const {
    Typed typed;
    typed.text = (NameKey(firstName) + u' ' + NameKey(surname)).trimmed();
    typed.letters = Letters(typed.text);
    typed.words = typed.text.split(u' ', Qt::SkipEmptyParts);
    for (const QString& word : typed.words) typed.meanings.push_back(&names_->Meanings(word));
    return typed;
}

// Of several pupils a run could be, those whose names as written the run
// has most of: «Королёва» is Королёва Анна, not Королева Анна.
std::vector<int> RosterIndex::ByExactSpelling(const std::vector<int>& pupils, const QString& firstName,
                                              const QString& surname) const {
    const QStringList typed = (AsWritten(firstName) + u' ' + AsWritten(surname)).split(u' ', Qt::SkipEmptyParts);
    std::vector<int> best;
    int most = -1;
    for (const int pupil : pupils) {
        int same = 0;
        for (const QString* field : {&pupils_[std::size_t(pupil)].firstName, &pupils_[std::size_t(pupil)].surname})
            for (const QString& word : AsWritten(*field).split(u' ', Qt::SkipEmptyParts)) same += typed.contains(word);
        if (same > most) best.clear();
        if (same >= most) {
            most = same;
            best.push_back(pupil);
        }
    }
    return best;
}

// The pupils of the class of `classKey` the typed name means: the same key,
// a given name by its everyday form, or the surname alone.
std::vector<int> RosterIndex::InClass(const QString& classKey, const QString& firstName, const QString& surname,
                                      bool* surnameOnly) const {
    if (surnameOnly) *surnameOnly = false;
    const auto settle = [&](const std::vector<int>& found) {
        return found.size() > 1 ? ByExactSpelling(found, firstName, surname) : found;
    };
    if (auto exact = pupilsByKey_.constFind(PupilKey(classKey, PupilNameKey(firstName, surname))); exact != pupilsByKey_.cend())
        return settle(*exact);
    const Typed typed = Read(firstName, surname);
    if (typed.words.size() == 1 && (AsWritten(firstName).isEmpty() || AsWritten(surname).isEmpty())) {
        // One word typed, the other field blank: a surname.
        if (surnameOnly) *surnameOnly = true;
        return settle(pupilsBySurname_.value(PupilKey(classKey, typed.words.front())));
    }
    // Each word in turn as the first name, the others as the surname.
    std::vector<int> found;
    for (qsizetype i = 0; i < typed.words.size(); ++i) {
        QStringList rest = typed.words;
        rest.removeAt(i);
        rest.sort();
        const QString byName = PupilKey(classKey, rest.join(u' ')) + u'\n';
        QStringList tokens{u'=' + typed.words[i]};
        for (const int name : *typed.meanings[std::size_t(i)]) tokens << MeaningToken(name);
        for (const QString& token : tokens)
            for (const int pupil : pupilsByName_.value(byName + token))
                if (std::find(found.begin(), found.end(), pupil) == found.end()) found.push_back(pupil);
    }
    std::sort(found.begin(), found.end());
    return settle(found);
}

std::vector<int> RosterIndex::PupilsNamed(int listClass, const QString& firstName, const QString& surname,
                                          bool* surnameOnly) const {
    if (listClass >= 0) return InClass(classKeys_[std::size_t(listClass)], firstName, surname, surnameOnly);
    std::vector<int> found;
    for (std::size_t c = 0; c < classKeys_.size(); ++c) {
        const std::vector<int> of = InClass(classKeys_[c], firstName, surname, surnameOnly);
        found.insert(found.end(), of.begin(), of.end());
    }
    return found;
}

PupilMatch RosterIndex::Match(const QString& className, const QString& firstName, const QString& surname) const {
    const QString spelling = className + kPartSeparator + firstName + kPartSeparator + surname;
    if (auto known = answered_.constFind(spelling); known != answered_.cend()) return *known;

    PupilMatch match;
    const std::vector<int> listClasses = ClassesOf(className);
    if (listClasses.size() > 1) {
        // A Latin letter standing for two classes of the list: shown apart,
        // with whom of both it could be.
        match.kind = PupilMatch::Kind::Ambiguous;
        match.classes = listClasses;
        for (const int listClass : listClasses) {
            const std::vector<int> of = PupilsNamed(listClass, firstName, surname);
            match.candidates.insert(match.candidates.end(), of.begin(), of.end());
        }
        answered_.insert(spelling, match);
        return match;
    }
    match.listClass = listClasses.empty() ? -1 : listClasses.front();
    const QString classKey = match.listClass >= 0 ? classKeys_[std::size_t(match.listClass)] : ClassKey(className);
    const std::vector<int> found = InClass(classKey, firstName, surname, &match.bySurname);
    if (found.size() == 1) {
        match.kind = PupilMatch::Kind::Exact;
        match.pupil = found.front();
    } else if (found.size() > 1) {
        match.kind = PupilMatch::Kind::Ambiguous;
        match.candidates = found;
    } else {
        match.bySurname = false;
        // The nearest pupil of the class, or when none of the class is near,
        // of the whole list; on a tie the first in list order.
        const Typed typed = Read(firstName, surname);
        const int allowed = AllowedDistance(typed.text.size());
        int best = allowed + 1;
        const auto consider = [&](int pupil) {
            const int bound = best - 1;
            if (bound < 1) return;
            const int distance = NearDistance(typed, pupil, bound);
            if (distance < best) {
                best = distance;
                match.pupil = pupil;
            }
        };
        if (allowed > 0 && match.listClass >= 0)
            for (int pupil : classPupils_[std::size_t(match.listClass)]) consider(pupil);
        // A pupil who typed the wrong class, or a class the list lacks.
        if (allowed > 0 && match.pupil < 0)
            for (int pupil : OfLength(typed.text.size(), allowed)) consider(pupil);
        if (match.pupil >= 0) {
            match.kind = PupilMatch::Kind::Near;
            match.distance = best;
        }
    }
    answered_.insert(spelling, match);
    return match;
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

int RosterIndex::NearDistance(const Typed& typed, int pupil, int bound) const {
    const std::vector<int>& given = givenNames_[std::size_t(pupil)];
    if (given.empty()) return Distance(typed.text, typed.letters, pupil, bound);
    // A typed given name that is not the pupil's («Даша» for Мария) is
    // another child, however near the letters; the pupil's own in an
    // everyday form («Маша Иваного») leaves the surname to compare.
    bool named = false;
    int best = bound + 1;
    for (qsizetype i = 0; i < typed.words.size(); ++i) {
        const std::vector<int>& meant = *typed.meanings[std::size_t(i)];
        if (meant.empty()) continue;
        named = true;
        if (std::none_of(meant.begin(), meant.end(),
                         [&](int name) { return std::find(given.begin(), given.end(), name) != given.end(); }))
            continue;
        QStringList rest = typed.words;
        rest.removeAt(i);
        rest.sort();
        best = std::min(best, EditDistance(rest.join(u' '), surnameKeys_[std::size_t(pupil)], bound));
    }
    if (named) return best;
    return Distance(typed.text, typed.letters, pupil, bound);
}

std::vector<RosterIndex::Near> RosterIndex::NearPupils(const QString& className, const QString& firstName,
                                                       const QString& surname) const {
    const Typed typed = Read(firstName, surname);
    const QString nameKey = PupilNameKey(firstName, surname);
    const int allowed = AllowedDistance(typed.text.size());
    const int listClass = FindClass(className);
    std::vector<Near> near;
    const auto consider = [&](int pupil) {
        const int distance = PupilNameKey(pupils_[std::size_t(pupil)].firstName, pupils_[std::size_t(pupil)].surname) == nameKey
                                 ? 0
                                 : NearDistance(typed, pupil, allowed);
        if (distance <= allowed) near.push_back({pupil, distance});
    };
    if (listClass >= 0) {
        for (int pupil : classPupils_[std::size_t(listClass)]) consider(pupil);
    } else {
        for (int pupil : OfLength(typed.text.size(), allowed)) consider(pupil);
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

QString PupilSpelling(const QString& firstName, const QString& surname) { return firstName + kPartSeparator + surname; }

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
