// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/counting/summary.h"

#include "roster/matching.h"
#include "roster/names.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <tuple>

namespace report {

namespace {

bool InTable(int factor) { return factor >= 1 && factor <= kTableSize; }

// The key of the one class that gathers the runs of no class: no class
// key holds a line break (names are simplified first).
const QString kNoClassKey = QStringLiteral("\n");

}  // namespace

bool IsNoClass(const QString& className) {
    bool digits = false, letters = false, nonZero = false;
    for (const QChar c : className) {
        if (c.isDigit()) {
            digits = true;
            nonZero = nonZero || c != u'0';
        } else if (c.isLetter()) {
            letters = true;
        }
    }
    return !letters && (!digits || !nonZero);
}

void FactTally::Count(int factor1, int factor2, int product, int asked, int wrong) {
    Fact& fact = InTable(factor1) && InTable(factor2) ? table[factor1 - 1][factor2 - 1] : others[{factor1, factor2}];
    if (fact.count.asked == 0) fact = {factor1, factor2, product, {}};
    fact.count.asked += asked;
    fact.count.wrong += wrong;
}

void FactTally::Add(const FactTally& other) {
    for (const auto& row : other.table)
        for (const Fact& fact : row)
            if (fact.count.asked) Count(fact.factor1, fact.factor2, fact.product, fact.count.asked, fact.count.wrong);
    for (const auto& [key, fact] : other.others)
        Count(fact.factor1, fact.factor2, fact.product, fact.count.asked, fact.count.wrong);
}

std::vector<Fact> FactTally::Wrong() const {
    std::vector<Fact> wrong;
    for (const auto& row : table)
        for (const Fact& fact : row)
            if (fact.count.wrong > 0) wrong.push_back(fact);
    for (const auto& [key, fact] : others)
        if (fact.count.wrong > 0) wrong.push_back(fact);
    std::stable_sort(wrong.begin(), wrong.end(), [](const Fact& a, const Fact& b) {
        if (a.count.wrong != b.count.wrong) return a.count.wrong > b.count.wrong;
        return std::int64_t(a.count.wrong) * b.count.asked > std::int64_t(b.count.wrong) * a.count.asked;
    });
    return wrong;
}

// A class, surname and first name exactly as typed.
struct Counter::Spelling {
    QString className, surname, firstName;
    friend bool operator==(const Spelling& a, const Spelling& b) {
        return a.className == b.className && a.surname == b.surname && a.firstName == b.firstName;
    }
    friend size_t qHash(const Spelling& s, size_t seed = 0) { return qHashMulti(seed, s.className, s.surname, s.firstName); }
};

// What one spelling counts towards, and how often it was given.
struct Counter::SpellingTally {
    QString className, surname, firstName;  // as named (AsNamed)
    int pupil = -1;
    std::int64_t runs = 0;
};

struct Counter::PupilTally {
    int klass = 0;
    QString firstName, surname;  // the list's, or as typed (unmatched); without a list, chosen at the end
    std::vector<RunMark> runs;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ids;  // per run, when given: where in runIds_, how long
    FactTally facts;
    int listPupil = -1;  // the pupil of the list these runs are
    int likely = -1;     // unmatched: the pupil of the list they most likely are, or -1
    bool unmatched = false;
    std::vector<int> couldBe;         // ambiguous: pupils of the list it could be
    std::vector<int> couldBeClasses;  // ambiguous: classes of the list it could be of
    QStringList bySurname;            // spellings matched by the surname alone
    QString spelling;                 // without a list: one of its spellings (PupilSpelling), to find its group by
    // The wrong answers of the latest run given (AddLatestMistake).
    std::int64_t latestMs = RunMark::kNoTime;
    QString latestRunId;
    std::uint32_t latestSource = 0;
    std::vector<TypedMistake> latestMistakes;
    // Practice: the sessions given, and what they show once counted.
    std::vector<PracticeSitting> sittings;
    std::unique_ptr<PupilPractice> practice;  // apart: 3 KB that most pupils' tallies do without
    PracticeComparison comparison;
};

struct Counter::ClassTally {
    QString named;  // the list's spelling, or one as typed
    int listClass = -1;
    bool noClass = false;        // gathers the runs of no class (IsNoClass)
    QHash<QString, int> pupils;  // key -> into pupils_
};

Counter::Counter(const Filter& filter, const RosterIndex* list)
    : filter_(filter),
      list_(list),
      spellings_(std::make_unique<QHash<Spelling, int>>()),
      classIndex_(std::make_unique<QHash<QString, int>>()) {
    if (!list_) return;
    // The list's classes are the first, by their numbers on the list.
    for (std::size_t c = 0; c < list_->Classes().size(); ++c) {
        ClassTally& klass = classes_.emplace_back();
        klass.named = list_->Classes()[c];
        klass.listClass = int(c);
    }
    listPupils_.assign(list_->Pupils().size(), -1);
}

Counter::~Counter() = default;

int Counter::NewPupil(int klass) {
    pupils_.emplace_back().klass = klass;
    return int(pupils_.size()) - 1;
}

// Without a list, a class typed with a Latin B («3B»: «3Б» by sound, «3В»
// by look) is a class of its own until the journals' classes decide
// (SettleLatinB).
QString Counter::TypedClassKey(const QString& named) const {
    const QString key = ClassKey(named);
    if (ClassKeyByLook(named) == key) return key;
    const QString own = u'\x01' + key;
    return latinB_.value(own, own);
}

// Each class typed with a Latin B joins the one of 3Б and 3В the journals
// hold; with both, or neither, it stays apart, as typed.
void Counter::SettleLatinB() {
    for (auto it = classIndex_->cbegin(); it != classIndex_->cend(); ++it) {
        if (!it.key().startsWith(u'\x01')) continue;
        const QString& named = classes_[std::size_t(*it)].named;
        const int bySound = classIndex_->value(ClassKey(named), -1), byLook = classIndex_->value(ClassKeyByLook(named), -1);
        if (bySound >= 0 && byLook >= 0) latinBApart_.insert(*it, {bySound, byLook});
        if ((bySound < 0) == (byLook < 0)) continue;
        const int into = bySound >= 0 ? bySound : byLook;
        latinB_.insert(it.key(), bySound >= 0 ? ClassKey(named) : ClassKeyByLook(named));
        MergeClass(*it, into);
    }
}

// The pupils and counts of class `from` as those of class `into`.
void Counter::MergeClass(int from, int into) {
    ClassTally& source = classes_[std::size_t(from)];
    ClassTally& target = classes_[std::size_t(into)];
    std::vector<int> moved(pupils_.size(), -1);
    for (auto it = source.pupils.cbegin(); it != source.pupils.cend(); ++it) {
        const auto same = target.pupils.constFind(it.key());
        if (same == target.pupils.cend()) {
            target.pupils.insert(it.key(), *it);
            pupils_[std::size_t(*it)].klass = into;
            continue;
        }
        MergePupil(*it, *same);
        moved[std::size_t(*it)] = *same;
    }
    source.pupils.clear();
    for (SpellingTally& spelling : spellingTallies_)
        if (spelling.pupil >= 0 && moved[std::size_t(spelling.pupil)] >= 0)
            spelling.pupil = moved[std::size_t(spelling.pupil)];
}

// The runs and answers of pupil `from` as those of pupil `into`; `from`
// is left without runs, which makes no pupil.
void Counter::MergePupil(int from, int into) {
    PupilTally& away = pupils_[std::size_t(from)];
    PupilTally& kept = pupils_[std::size_t(into)];
    kept.runs.insert(kept.runs.end(), away.runs.begin(), away.runs.end());
    kept.ids.insert(kept.ids.end(), away.ids.begin(), away.ids.end());
    kept.facts.Add(away.facts);
    kept.sittings.insert(kept.sittings.end(), away.sittings.begin(), away.sittings.end());
    const int klass = away.klass;
    away = PupilTally();
    away.klass = klass;
}

// Without a list, runs typed with the surname alone (the first name left
// blank) are those of the one pupil of the class with that surname; with
// several or none, they stay apart.  A given name alone is no surname.
void Counter::SettleSurnamesAlone() {
    for (ClassTally& klass : classes_) {
        std::vector<int> moved;
        bool any = false;
        for (auto it = klass.pupils.cbegin(); it != klass.pupils.cend(); ++it) {
            if (it.key().contains(u' ') || !GivenNames::Standard().Meanings(it.key()).empty()) continue;
            int only = -1, found = 0;
            for (auto other = klass.pupils.cbegin(); other != klass.pupils.cend(); ++other)
                if (other.key().contains(u' ') && other.key().split(u' ').contains(it.key())) {
                    only = *other;
                    ++found;
                }
            if (found != 1) continue;
            MergePupil(*it, only);
            if (moved.empty()) moved.assign(pupils_.size(), -1);
            moved[std::size_t(*it)] = only;
            any = true;
        }
        if (!any) continue;
        for (SpellingTally& spelling : spellingTallies_)
            if (spelling.pupil >= 0 && moved[std::size_t(spelling.pupil)] >= 0)
                spelling.pupil = moved[std::size_t(spelling.pupil)];
    }
}

int Counter::ClassKeyed(const QString& key, const QString& named) {
    // «0», a blank and the like are one class, whatever their spelling.
    const bool none = IsNoClass(named);
    auto found = classIndex_->constFind(none ? kNoClassKey : key);
    if (found == classIndex_->cend()) {
        found = classIndex_->insert(none ? kNoClassKey : key, int(classes_.size()));
        ClassTally& klass = classes_.emplace_back();
        klass.named = none ? QString() : named;
        klass.noClass = none;
    }
    return *found;
}

int Counter::Pupil(const QString& className, const QString& surname, const QString& firstName) {
    Spelling spelling{className, surname, firstName};
    if (const auto found = spellings_->constFind(spelling); found != spellings_->cend()) return *found;
    int id = -1;
    if (filter_.SelectsNames(className, surname, firstName)) {
        // Blanks that no page shows make no other spelling.
        SpellingTally tally{AsNamed(className), AsNamed(surname), AsNamed(firstName), -1, 0};
        if (list_)
            PlaceOnList(tally, className, surname, firstName);
        else
            PlaceWithoutList(tally);
        id = int(spellingTallies_.size());
        spellingTallies_.push_back(std::move(tally));
    }
    spellings_->insert(std::move(spelling), id);
    return id;
}

void Counter::PlaceWithoutList(SpellingTally& spelling) {
    const int klass = ClassKeyed(TypedClassKey(spelling.className), spelling.className);
    const QString key = PupilNameKey(spelling.firstName, spelling.surname);
    QHash<QString, int>& pupils = classes_[std::size_t(klass)].pupils;
    auto found = pupils.constFind(key);
    if (found == pupils.cend()) {
        found = pupils.insert(key, NewPupil(klass));
        pupils_.back().spelling = PupilSpelling(spelling.firstName, spelling.surname);
    }
    spelling.pupil = *found;
}

void Counter::PlaceOnList(SpellingTally& spelling, const QString& className, const QString& surname, const QString& firstName) {
    const PupilMatch match = list_->Match(className, firstName, surname);
    if (match.kind == PupilMatch::Kind::Exact) {
        int& pupil = listPupils_[std::size_t(match.pupil)];
        if (pupil < 0) {
            pupil = NewPupil(match.listClass);
            const RosterPupil& listed = list_->Pupils()[std::size_t(match.pupil)];
            pupils_.back().listPupil = match.pupil;
            pupils_.back().firstName = AsNamed(listed.firstName);
            pupils_.back().surname = AsNamed(listed.surname);
        }
        spelling.pupil = pupil;
        if (match.bySurname) {
            const QString typed = (spelling.surname + u' ' + spelling.firstName).trimmed();
            QStringList& notes = pupils_[std::size_t(pupil)].bySurname;
            if (!notes.contains(typed)) notes << typed;
        }
        return;
    }
    // Never merged into a pupil of the list: shown apart, as typed, under
    // its class.  A class the list lacks is another teacher's class, and
    // stays as typed, unless it is the likely pupil's class with its letter
    // or number left out («3» or «Б» for «3Б», or nothing at all): then
    // under that class.  The spellings of one name and of one class merge
    // as they do without a list.
    const int likely = match.kind == PupilMatch::Kind::Near ? match.pupil : -1;
    int klass = match.listClass;
    if (klass < 0 && likely >= 0) {
        const QString& likelyClass = list_->Pupils()[std::size_t(likely)].className;
        if (ClassKey(likelyClass).contains(ClassKey(className))) klass = list_->ClassOf(likely);
    }
    if (klass < 0) klass = ClassKeyed(ClassKey(spelling.className), spelling.className);
    const QString key = PupilNameKey(spelling.firstName, spelling.surname);
    QHash<QString, int>& pupils = classes_[std::size_t(klass)].pupils;
    auto found = pupils.constFind(key);
    if (found == pupils.cend()) {
        found = pupils.insert(key, NewPupil(klass));
        PupilTally& pupil = pupils_.back();
        pupil.unmatched = true;
        pupil.likely = likely;
        pupil.firstName = spelling.firstName;
        pupil.surname = spelling.surname;
    }
    PupilTally& pupil = pupils_[std::size_t(*found)];
    for (const int candidate : match.candidates)
        if (std::find(pupil.couldBe.begin(), pupil.couldBe.end(), candidate) == pupil.couldBe.end())
            pupil.couldBe.push_back(candidate);
    for (const int listClass : match.classes)
        if (std::find(pupil.couldBeClasses.begin(), pupil.couldBeClasses.end(), listClass) == pupil.couldBeClasses.end())
            pupil.couldBeClasses.push_back(listClass);
    spelling.pupil = *found;
}

void Counter::AddRun(int spelling, const RunMark& run, QStringView runId) {
    SpellingTally& counted = spellingTallies_[std::size_t(spelling)];
    ++counted.runs;
    PupilTally& tally = pupils_[std::size_t(counted.pupil)];
    tally.runs.push_back(run);
    if (!runId.isNull()) {
        tally.ids.emplace_back(std::uint32_t(runIds_.size()), std::uint32_t(runId.size()));
        runIds_ += runId;
    }
    ++runCount_;
}

void Counter::ExpectRuns(int spelling, qint64 runs) {
    std::vector<RunMark>& kept = pupils_[std::size_t(spellingTallies_[std::size_t(spelling)].pupil)].runs;
    if (runs > 0) kept.reserve(kept.capacity() + std::size_t(runs));
}

void Counter::AddLatestMistake(int spelling, std::int64_t utcMs, QStringView runId, std::uint32_t sourceNo,
                               const TypedMistake& mistake) {
    PupilTally& tally = pupils_[std::size_t(spellingTallies_[std::size_t(spelling)].pupil)];
    const bool same = utcMs == tally.latestMs && runId == tally.latestRunId;
    if (same && sourceNo != tally.latestSource) return;  // the run again, from another journal
    if (!same) {
        const bool later = tally.latestMs == RunMark::kNoTime || utcMs > tally.latestMs ||
                           (utcMs == tally.latestMs && runId < QStringView(tally.latestRunId));
        if (!later) return;
        tally.latestMs = utcMs;
        tally.latestRunId = runId.toString();
        tally.latestSource = sourceNo;
        tally.latestMistakes.clear();
    }
    tally.latestMistakes.push_back(mistake);
}

void Counter::AddPracticeSession(int spelling, const PracticeSitting& sitting) {
    SpellingTally& counted = spellingTallies_[std::size_t(spelling)];
    ++counted.runs;
    pupils_[std::size_t(counted.pupil)].sittings.push_back(sitting);
}

// Without a list, the spellings a class or pupil is typed in are settled
// once, before the practice is read or the summary made.
void Counter::Settle() {
    if (settled_ || list_) return;
    settled_ = true;
    SettleLatinB();
    SettleSurnamesAlone();
}

std::vector<Counter::Practising> Counter::PractisingPupils() {
    Settle();
    std::vector<Practising> practising;
    QHash<int, std::size_t> index;  // pupil -> into practising
    for (auto it = spellings_->cbegin(); it != spellings_->cend(); ++it) {
        if (*it < 0) continue;
        const int pupil = spellingTallies_[std::size_t(*it)].pupil;
        if (pupils_[std::size_t(pupil)].sittings.empty()) continue;
        auto found = index.constFind(pupil);
        if (found == index.cend()) {
            found = index.insert(pupil, practising.size());
            practising.push_back({pupil, {}, pupils_[std::size_t(pupil)].sittings});
        }
        practising[*found].spellings.push_back({it.key().className, it.key().surname, it.key().firstName});
    }
    return practising;
}

void Counter::SetPractice(int pupil, PupilPractice practice, const PracticeComparison& comparison) {
    pupils_[std::size_t(pupil)].practice = std::make_unique<PupilPractice>(std::move(practice));
    pupils_[std::size_t(pupil)].comparison = comparison;
}

QDate Counter::LastRunDay() const {
    std::int64_t latest = RunMark::kNoTime;
    const RunMark* last = nullptr;
    for (const PupilTally& pupil : pupils_)
        for (const RunMark& run : pupil.runs)
            if (run.UtcMs() != RunMark::kNoTime && (!last || run.UtcMs() > latest)) {
                latest = run.UtcMs();
                last = &run;
            }
    return last ? last->LocalDay() : QDate();
}

void Counter::WeighSpelling(int spelling, qint64 runs) { spellingTallies_[std::size_t(spelling)].runs += runs; }

void Counter::AddAnswers(int spelling, int factor1, int factor2, int product, int asked, int wrong) {
    const SpellingTally& counted = spellingTallies_[std::size_t(spelling)];
    pupils_[std::size_t(counted.pupil)].facts.Count(factor1, factor2, product, asked, wrong);
}

namespace {

// Names and classes in the order a teacher reads them: Russian, numbers by
// their value ("2А" before "10Б"), case aside.
class Order {
public:
    Order() : collator_(QLocale(QLocale::Russian, QLocale::Russia)) {
        collator_.setNumericMode(true);
        collator_.setCaseSensitivity(Qt::CaseInsensitive);
    }
    bool Before(const QString& a, const QString& b) const {
        if (const int order = collator_.compare(a, b)) return order < 0;
        return a < b;
    }
    // Classes as a school orders them: by number, then letter (1А, 1Б, …
    // 11В); a name without a number after those; no class last.
    bool ClassBefore(const QString& a, const QString& b) const {
        const auto [rankA, numberA, restA] = SchoolPlace(a);
        const auto [rankB, numberB, restB] = SchoolPlace(b);
        if (rankA != rankB) return rankA < rankB;
        if (numberA != numberB) return numberA < numberB;
        return Before(restA, restB);
    }
    // Surname, then first name.
    bool Before(const QString& surnameA, const QString& firstA, const QString& surnameB, const QString& firstB) const {
        if (const int bySurname = collator_.compare(surnameA, surnameB)) return bySurname < 0;
        if (const int byName = collator_.compare(firstA, firstB)) return byName < 0;
        return std::pair(surnameA, firstA) < std::pair(surnameB, firstB);
    }

private:
    // Numbered classes (0), others (1), no class (2); the number; the rest.
    static std::tuple<int, long long, QString> SchoolPlace(const QString& name) {
        if (IsNoClass(name)) return {2, 0, QString()};
        const QString named = AsNamed(name);
        qsizetype digits = 0;
        while (digits < named.size() && digits < 9 && named[digits].isDigit()) ++digits;
        if (digits == 0) return {1, 0, named};
        return {0, named.left(digits).toLongLong(), named.mid(digits).trimmed()};
    }

    QCollator collator_;
};

// How the page names a pupil: surname first.
QString SurnameFirst(const QString& firstName, const QString& surname) {
    if (surname.isEmpty()) return firstName;
    if (firstName.isEmpty()) return surname;
    return surname + u' ' + firstName;
}

// The groups of a class's pupils' spellings made, by the name shown.
std::vector<MergedSpellings> PupilGroups(const QString& className, const SpellingGroups& names, const Order& order) {
    std::vector<MergedSpellings> pupils;
    for (const SpellingGroups::Group& group : names.Merged()) {
        MergedSpellings merged{className, true, {}, {}};
        for (const QString& spelling : group.spellings) {
            QString first, surname;
            SplitPupilSpelling(spelling, first, surname);
            const QString named = SurnameFirst(first, surname);
            if (!merged.spellings.contains(named)) merged.spellings << named;
        }
        merged.shown = merged.spellings.front();
        // Spellings apart only in which field holds which word.
        if (merged.spellings.size() > 1) pupils.push_back(std::move(merged));
    }
    std::sort(pupils.begin(), pupils.end(),
              [&](const MergedSpellings& a, const MergedSpellings& b) { return order.Before(a.shown, b.shown); });
    return pupils;
}

// The local days of the earliest and the latest attempt.
void SpanOfDays(const std::vector<ClassSummary>& classes, Summary& summary) {
    for (const ClassSummary& klass : classes)
        for (const auto* pupils : {&klass.pupils, &klass.unmatched})
            for (const PupilSummary& pupil : *pupils)
                for (const RunMark& run : pupil.runs) {
                    const QDate day = run.LocalDay();
                    if (!day.isValid()) continue;
                    if (!summary.firstDay.isValid() || day < summary.firstDay) summary.firstDay = day;
                    if (!summary.lastDay.isValid() || day > summary.lastDay) summary.lastDay = day;
                }
}

// The list's pupils of the class with no run (`matched`: those with one), by name.
std::vector<ListedPupil> WithoutRuns(const RosterIndex& list, int listClass, const std::vector<int>& matched,
                                     const Order& order) {
    std::vector<ListedPupil> without;
    for (const int p : PupilsWithoutRuns(list, listClass, matched)) {
        const RosterPupil& listed = list.Pupils()[std::size_t(p)];
        without.push_back({AsNamed(listed.firstName), AsNamed(listed.surname)});
    }
    std::sort(without.begin(), without.end(), [&](const ListedPupil& a, const ListedPupil& b) {
        return order.Before(a.surname, a.firstName, b.surname, b.firstName);
    });
    return without;
}

void SortByTime(std::vector<RunMark>& runs, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& ids,
                const QString& runIds) {
    if (ids.size() != runs.size()) {
        std::stable_sort(runs.begin(), runs.end(), [](const RunMark& a, const RunMark& b) { return a.UtcMs() < b.UtcMs(); });
        return;
    }
    std::vector<std::uint32_t> order(runs.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    const auto id = [&](std::uint32_t i) { return QStringView(runIds).mid(ids[i].first, ids[i].second); };
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        if (runs[a].UtcMs() != runs[b].UtcMs()) return runs[a].UtcMs() < runs[b].UtcMs();
        return id(a) < id(b);
    });
    std::vector<RunMark> sorted;
    sorted.reserve(order.size());
    for (const std::uint32_t i : order) sorted.push_back(runs[i]);
    runs = std::move(sorted);
}

// Dates spanning fewer days than this are drawn day by day, else week by week.
constexpr qint64 kDaysOfTrendByDay = 21;

QDate TrendDate(const QDate& day, bool byDay) { return byDay ? day : day.addDays(1 - day.dayOfWeek()); }

void AddToPoint(TrendPoint& point, const RunMark& run) {
    ++point.runs;
    point.right += run.rightCount;
    if (run.grade >= kLowestGrade && run.grade <= kHighestGrade) ++point.grades[std::size_t(run.grade - kLowestGrade)];
}

// The class over time by its runs' local days, and its last two weeks
// (`lastWeek` the Monday of the later).
void CountTrend(ClassSummary& klass, bool byDay, const QDate& lastWeek) {
    klass.trendByDay = byDay;
    klass.thisWeek = lastWeek;
    const QDate weekBefore = lastWeek.isValid() ? lastWeek.addDays(-7) : QDate();
    std::map<QDate, TrendPoint> trend;
    for (const auto* pupils : {&klass.pupils, &klass.unmatched})
        for (const PupilSummary& pupil : *pupils)
            for (const RunMark& run : pupil.runs) {
                const QDate day = run.LocalDay();
                if (!day.isValid()) continue;
                AddToPoint(trend[TrendDate(day, byDay)], run);
                const QDate week = TrendDate(day, false);
                if (week == lastWeek)
                    AddToPoint(klass.thisWeekRuns, run);
                else if (week == weekBefore)
                    AddToPoint(klass.lastWeekRuns, run);
            }
    klass.thisWeekRuns.from = lastWeek;
    klass.lastWeekRuns.from = weekBefore;
    for (auto& [date, point] : trend) {
        point.from = date;
        klass.trend.push_back(point);
    }
}

// A practising pupil's share of the class's practice.
void AddPracticeTo(ClassSummary& klass, const PupilPractice* pupil, const PracticeComparison& compared) {
    if (!pupil) return;
    ClassPractice& practice = klass.practice ? *klass.practice : klass.practice.emplace();
    ++practice.practising;
    for (std::size_t f = 0; f < pupil->facts.size(); ++f) {
        const practice::Standing standing = pupil->facts[f].standing;
        if (standing != practice::Standing::Fluent && standing != practice::Standing::Retained) ++practice.notFluent[f];
    }
    if (!pupil->flags.empty()) ++practice.flagged;
    practice.comparison.practisedAsked += compared.practisedAsked;
    practice.comparison.practisedRight += compared.practisedRight;
    practice.comparison.otherAsked += compared.otherAsked;
    practice.comparison.otherRight += compared.otherRight;
}

void AddRunTo(ClassSummary& klass, const RunMark& run) {
    ++klass.runCount;
    klass.right += run.rightCount;
    if (run.grade >= kLowestGrade && run.grade <= kHighestGrade) ++klass.grades[std::size_t(run.grade - kLowestGrade)];
}

}  // namespace

// The pupil as the page shows one, from what was counted (`names`: without
// a list, the groups of the class's pupils' spellings).
PupilSummary Counter::PupilOf(PupilTally& tally, const SpellingGroups* names) const {
    SortByTime(tally.runs, tally.ids, runIds_);
    PupilSummary pupil;
    if (names) SplitPupilSpelling(names->Shown(tally.spelling), tally.firstName, tally.surname);
    pupil.firstName = std::move(tally.firstName);
    pupil.surname = std::move(tally.surname);
    pupil.runs = std::move(tally.runs);
    for (const RunMark& run : pupil.runs) pupil.bestGrade = std::max(pupil.bestGrade, run.grade);
    pupil.help = NeedsHelp(pupil.runs);
    if (!pupil.runs.empty() && tally.latestMs == pupil.Latest().UtcMs()) {
        pupil.latestMistakes = std::move(tally.latestMistakes);
        std::sort(pupil.latestMistakes.begin(), pupil.latestMistakes.end(),
                  [](const TypedMistake& a, const TypedMistake& b) { return a.questionNo < b.questionNo; });
    }
    pupil.wrongFacts = tally.facts.Wrong();
    pupil.unmatched = tally.unmatched;
    if (tally.practice) pupil.practice = std::move(*tally.practice);
    pupil.bySurname = std::move(tally.bySurname);
    for (const int p : tally.couldBe) {
        const RosterPupil& listed = list_->Pupils()[std::size_t(p)];
        pupil.couldBe.push_back({{AsNamed(listed.firstName), AsNamed(listed.surname)},
                                 list_->Classes()[std::size_t(list_->ClassOf(p))]});
    }
    for (const int c : tally.couldBeClasses) pupil.couldBeClasses << list_->Classes()[std::size_t(c)];
    if (tally.likely >= 0) {
        const RosterPupil& likely = list_->Pupils()[std::size_t(tally.likely)];
        pupil.likelyFirstName = AsNamed(likely.firstName);
        pupil.likelySurname = AsNamed(likely.surname);
        pupil.likelyClass = list_->Classes()[std::size_t(list_->ClassOf(tally.likely))];
    }
    return pupil;
}

// The classes shown, in the order a school uses, the list's first and the
// runs of no class last.  A class of the list that nobody took is shown,
// so that the teacher sees it: when the choices are of classes, not of one
// pupil.
std::vector<std::size_t> Counter::ShownClasses(const std::vector<ClassSummary>& classes) const {
    const Order order;
    std::vector<std::size_t> shown;
    for (std::size_t c = 0; c < classes.size(); ++c) {
        const ClassSummary& klass = classes[c];
        const bool taken = !klass.pupils.empty() || !klass.unmatched.empty() || !klass.practisingOnly.empty();
        if (taken || (classes_[c].listClass >= 0 && filter_.pupil.isNull() && filter_.SelectsClass(classes_[c].named)))
            shown.push_back(c);
    }
    const auto group = [&](std::size_t c) { return classes_[c].noClass ? 2 : classes_[c].listClass >= 0 ? 0 : 1; };
    std::sort(shown.begin(), shown.end(), [&](std::size_t a, std::size_t b) {
        if (group(a) != group(b)) return group(a) < group(b);
        return order.ClassBefore(classes[a].className, classes[b].className);
    });
    return shown;
}

// Without a list: the spellings of the classes, and of each class's pupils,
// with their runs (the runs of no class name no class).
void Counter::GroupSpellings(SpellingGroups& classNames, std::vector<SpellingGroups>& pupilNames) const {
    pupilNames.assign(classes_.size(), SpellingGroups(PupilSpellingKey));
    for (const SpellingTally& spelling : spellingTallies_) {
        if (spelling.runs == 0) continue;
        if (!IsNoClass(spelling.className)) classNames.Add(spelling.className, spelling.runs);
        pupilNames[std::size_t(pupils_[std::size_t(spelling.pupil)].klass)].Add(
            PupilSpelling(spelling.firstName, spelling.surname), spelling.runs);
    }
}

namespace {

// The classes shown, in their order, into the summary; without a class
// list with the groups of spellings made: the class's own, then its pupils'.
void ShowClasses(std::vector<ClassSummary>& classes, const std::vector<std::size_t>& shown, bool withList,
                 const SpellingGroups& classNames, const std::vector<SpellingGroups>& pupilNames, const Order& order,
                 Summary& summary) {
    QHash<QString, QStringList> classGroups;  // shown -> the spellings
    for (const SpellingGroups::Group& group : classNames.Merged())
        classGroups.insert(group.shown, QStringList(group.spellings.begin(), group.spellings.end()));
    for (const std::size_t c : shown) {
        if (!withList) {
            const ClassSummary& klass = classes[c];
            if (const auto group = classGroups.constFind(klass.className); group != classGroups.cend())
                summary.merged.push_back({klass.className, false, klass.className, *group});
            for (MergedSpellings& merged : PupilGroups(klass.className, pupilNames[c], order))
                summary.merged.push_back(std::move(merged));
        }
        summary.classes.push_back(std::move(classes[c]));
    }
}

}  // namespace

Summary Counter::Finish() {
    const Order order;
    Summary summary;
    summary.runCount = runCount_;
    summary.withList = list_ != nullptr;
    // Without a list each class and pupil is shown in its most frequent
    // spelling, and the page names the groups of several.
    Settle();
    SpellingGroups classNames([this](QStringView named) { return TypedClassKey(named.toString()); });
    std::vector<SpellingGroups> pupilNames;
    if (!list_) GroupSpellings(classNames, pupilNames);
    spellingTallies_.clear();
    std::vector<ClassSummary> classes(classes_.size());
    std::vector<FactTally> classFacts(classes_.size());
    std::vector<int> matched;  // the list's pupils with runs
    for (std::size_t c = 0; c < classes_.size(); ++c) {
        ClassTally& tally = classes_[c];
        ClassSummary& klass = classes[c];
        klass.className = list_ || tally.noClass ? tally.named : classNames.Shown(tally.named);
        if (tally.listClass >= 0) klass.listed = int(list_->PupilsOf(tally.listClass).size());
        if (const auto both = latinBApart_.constFind(int(c)); both != latinBApart_.cend())
            klass.couldBeClasses = {classNames.Shown(classes_[std::size_t(both->first)].named),
                                    classNames.Shown(classes_[std::size_t(both->second)].named)};
    }
    for (PupilTally& tally : pupils_) {
        // A pupil without runs of their own (answers of runs left out) is no
        // pupil, unless they practised.
        if (tally.runs.empty() && !tally.practice) continue;
        ClassSummary& klass = classes[std::size_t(tally.klass)];
        AddPracticeTo(klass, tally.practice.get(), tally.comparison);
        PupilSummary pupil = PupilOf(tally, list_ ? nullptr : &pupilNames[std::size_t(tally.klass)]);
        if (pupil.runs.empty()) {
            klass.practisingOnly.push_back(std::move(pupil));
            continue;
        }
        for (const RunMark& run : pupil.runs) AddRunTo(klass, run);
        classFacts[std::size_t(tally.klass)].Add(tally.facts);
        if (tally.listPupil >= 0) matched.push_back(tally.listPupil);
        (tally.unmatched ? klass.unmatched : klass.pupils).push_back(std::move(pupil));
    }
    pupils_.clear();
    SpanOfDays(classes, summary);
    const bool bothEnds = filter_.since.isValid() && filter_.until.isValid();
    const QDate from = bothEnds ? filter_.since : summary.firstDay, to = bothEnds ? filter_.until : summary.lastDay;
    const bool byDay = !from.isValid() || !to.isValid() || from.daysTo(to) + 1 < kDaysOfTrendByDay;
    // The week of the last day chosen, else of the last attempt.
    const QDate lastDay = filter_.until.isValid() ? filter_.until : summary.lastDay;
    const QDate lastWeek = lastDay.isValid() ? TrendDate(lastDay, false) : QDate();
    const auto byName = [&](const PupilSummary& a, const PupilSummary& b) {
        return order.Before(a.surname, a.firstName, b.surname, b.firstName);
    };
    for (std::size_t c = 0; c < classes.size(); ++c) {
        ClassSummary& klass = classes[c];
        klass.wrongFacts = classFacts[c].Wrong();
        for (int i = 0; i < kTableSize; ++i)
            for (int j = 0; j < kTableSize; ++j) klass.table[i][j] = classFacts[c].table[i][j].count;
        std::sort(klass.pupils.begin(), klass.pupils.end(), byName);
        std::sort(klass.unmatched.begin(), klass.unmatched.end(), byName);
        std::sort(klass.practisingOnly.begin(), klass.practisingOnly.end(), byName);
        CountTrend(klass, byDay, lastWeek);
        // The list's pupils of the class who made no run in the dates; not
        // when one pupil was chosen.
        const int listClass = classes_[c].listClass;
        if (listClass >= 0 && filter_.pupil.isNull()) {
            klass.withoutRuns = WithoutRuns(*list_, listClass, matched, order);
        }
    }
    ShowClasses(classes, ShownClasses(classes), list_ != nullptr, classNames, pupilNames, order, summary);
    classes_.clear();
    return summary;
}

int FailedRuns(const std::vector<RunMark>& runs) {
    return int(std::count_if(runs.begin(), runs.end(), [](const RunMark& run) { return run.grade <= kLowestGrade; }));
}

HelpReason NeedsHelp(const std::vector<RunMark>& runs) {
    if (runs.empty()) return HelpReason::None;
    if (runs.back().grade <= kLowestGrade) return HelpReason::LatestFailed;
    const int failed = FailedRuns(runs);
    if (failed >= 2 && 2 * std::size_t(failed) >= runs.size()) return HelpReason::ManyFailed;
    int best = 0;
    for (const RunMark& run : runs) best = std::max(best, run.grade);
    return best - runs.back().grade >= 2 ? HelpReason::Falling : HelpReason::None;
}

}  // namespace report
