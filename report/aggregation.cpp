// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/aggregation.h"

#include "report/matching.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>

namespace report {

namespace {

// Turns runs and answer counts into per-class and per-pupil summaries with error lists, grade
// counts and trends. A typed name is first resolved through Pupil to a spelling number, which
// leads to a pupil tally and from there to a class tally; runs and answers are then added by that
// number. With a list, names are placed on it or shown apart; without one, spellings with equal
// keys share a pupil. These links are plain indexes into vectors that Finish empties, so Finish
// comes last and once.
bool InTable(int factor) { return factor >= 1 && factor <= kTableSize; }

}  // namespace

// The pair decides where the fact lives: both factors inside the table give a cell, anything else
// an entry in others, so no index leaves the array. The order of factors matters: 3 × 7 and 7 × 3
// are counted apart.
void FactTally::Count(int factor1, int factor2, int product, int asked, int wrong) {
    Fact& fact = InTable(factor1) && InTable(factor2) ? table[factor1 - 1][factor2 - 1] : others[{factor1, factor2}];
    // A fact with nothing asked so far has no factors or product yet, so they are set here with
    // zero counts. Later calls keep the product given first.
    if (fact.count.asked == 0) fact = {factor1, factor2, product, {}};
    fact.count.asked += asked;
    fact.count.wrong += wrong;
}

void FactTally::Add(const FactTally& other) {
    // Untouched cells are skipped because their factors were not filled in by Count, and passing
    // those on would add a false fact. The entries of others need no such test: Count makes them
    // with their factors.
    for (const auto& row : other.table)
        for (const Fact& fact : row)
            if (fact.count.asked) Count(fact.factor1, fact.factor2, fact.product, fact.count.asked, fact.count.wrong);
    for (const auto& [key, fact] : other.others)
        Count(fact.factor1, fact.factor2, fact.product, fact.count.asked, fact.count.wrong);
}

// Gives the facts with at least one error, those with the most errors first.
std::vector<Fact> FactTally::Wrong() const {
    std::vector<Fact> wrong;
    for (const auto& row : table)
        for (const Fact& fact : row)
            if (fact.count.wrong > 0) wrong.push_back(fact);
    for (const auto& [key, fact] : others)
        if (fact.count.wrong > 0) wrong.push_back(fact);
    // The sort is stable, so full ties stay in table order, row by row, with the facts outside the
    // table after them.
    std::stable_sort(wrong.begin(), wrong.end(), [](const Fact& a, const Fact& b) {
        if (a.count.wrong != b.count.wrong) return a.count.wrong > b.count.wrong;
        // Compares the shares of errors by cross-multiplying, without division; 64 bits keep the
        // products from overflowing. With 3 wrong of 4 against 3 wrong of 10, 3 × 10 = 30 exceeds
        // 3 × 4 = 12, so the first goes ahead.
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
    // Hashes the same three fields that equality compares; a field added to one has to be added to
    // the other, or equal spellings could miss each other in the hash.
    friend size_t qHash(const Spelling& s, size_t seed = 0) { return qHashMulti(seed, s.className, s.surname, s.firstName); }
};

// What one spelling counts towards, and how often it was given.
struct Counter::SpellingTally {
    QString className, surname, firstName;  // as named (AsNamed)
    // Index into pupils_, set by PlaceOnList or PlaceWithoutList before the tally is stored.
    int pupil = -1;
    // The weight of this spelling when Finish chooses which one to show; fed by AddRun and
    // WeighSpelling.
    std::int64_t runs = 0;
    // Of a class the list lacks, whose runs may be shown under several
    // classes (those of their likely pupils).
    bool offList = false;
};

struct Counter::PupilTally {
    // Index into classes_. With a list, the numbers below the count of its classes are also the
    // list's own class numbers.
    int klass = 0;
    QString firstName, surname;  // the list's, or as typed (unmatched); without a list, chosen at the end
    std::vector<RunMark> runs;
    // SortByTime uses these only if there is one per run; a single run without an id makes it sort
    // by time alone.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ids;  // per run, when given: where in runIds_, how long
    FactTally facts;
    // Distinct spellings that lead to this pupil; more than one makes the pupil shared for
    // SpellingsOfSharedPupils.
    int spellings = 0;
    int listPupil = -1;   // the pupil of the list these runs are
    int likely = -1;      // unmatched: the pupil of the list they most likely are, or -1
    bool unmatched = false;
    QString spelling;     // without a list: one of its spellings (PupilSpelling), to find its group by
};

struct Counter::ClassTally {
    QString named;      // the list's spelling, or one as typed
    int listClass = -1;
    // The key is PupilNameKey without a list, and the typed surname and first name joined by a
    // line break with one. Pupils matched exactly are not in here but in listPupils_.
    QHash<QString, int> pupils;  // key -> into pupils_
    FactTally counted;  // counted by class spelling (AddClassAnswers)
};

// With a list, its classes are created up front in list order, so that a class number from Match
// or FindClass can index classes_ directly. Classes typed otherwise are appended after them;
// inserting one earlier would break this.
Counter::Counter(const Filter& filter, const RosterIndex* list)
    : filter_(filter), list_(list), spellings_(std::make_unique<QHash<Spelling, int>>()),
      classIndex_(std::make_unique<QHash<QString, int>>()) {
    if (!list_) return;
    // The list's classes are the first, by their numbers on the list.
    for (std::size_t c = 0; c < list_->Classes().size(); ++c) {
        ClassTally& klass = classes_.emplace_back();
        klass.named = list_->Classes()[c];
        klass.listClass = int(c);
    }
    // -1 means that no spelling has matched this pupil of the list yet; PlaceOnList makes the
    // tally at the first match.
    listPupils_.assign(list_->Pupils().size(), -1);
}

// Defined here, where Spelling is a complete type, since destroying the hash behind the unique_ptr
// needs it.
Counter::~Counter() = default;

// Callers fill in the new tally through pupils_.back() right after this, so nothing may be
// appended in between.
int Counter::NewPupil(int klass) {
    pupils_.emplace_back().klass = klass;
    return int(pupils_.size()) - 1;
}

// Finds the class with this key or appends one. The name given first stays as named; later names
// with the same key do not change it.
int Counter::ClassKeyed(const QString& key, const QString& named) {
    auto found = classIndex_->constFind(key);
    if (found == classIndex_->cend()) {
        // The size is read before the append, so it is the index the new class is about to get.
        found = classIndex_->insert(key, int(classes_.size()));
        classes_.emplace_back().named = named;
    }
    return *found;
}

// Resolves a typed name to a spelling number for AddRun, AddAnswers and the like, or -1 if the
// filter leaves it out. Those methods index with the number unchecked, so the caller has to drop
// -1 itself.
int Counter::Pupil(const QString& className, const QString& surname, const QString& firstName) {
    Spelling spelling{className, surname, firstName};
    if (const auto found = spellings_->constFind(spelling); found != spellings_->cend()) return *found;
    int id = -1;
    if (filter_.SelectsNames(className, surname, firstName)) {
        // Blanks that no page shows make no other spelling.
        SpellingTally tally{AsNamed(className), AsNamed(surname), AsNamed(firstName), -1, 0, false};
        if (list_)
            PlaceOnList(tally, className, surname, firstName);
        else
            PlaceWithoutList(tally);
        ++pupils_[std::size_t(tally.pupil)].spellings;
        id = int(spellingTallies_.size());
        spellingTallies_.push_back(std::move(tally));
    }
    // A refused name is stored too, as -1, so that the filter and the matching run once per exact
    // spelling however many runs carry it.
    spellings_->insert(std::move(spelling), id);
    return id;
}

// Groups by keys alone: names whose class keys and name keys are equal become one pupil.
void Counter::PlaceWithoutList(SpellingTally& spelling) {
    const int klass = ClassKeyed(ClassKey(spelling.className), spelling.className);
    const QString key = PupilNameKey(spelling.firstName, spelling.surname);
    // This reference survives NewPupil below because that grows pupils_, not classes_; a call to
    // ClassKeyed in its place could move the classes and leave it dangling.
    QHash<QString, int>& pupils = classes_[std::size_t(klass)].pupils;
    auto found = pupils.constFind(key);
    if (found == pupils.cend()) {
        found = pupils.insert(key, NewPupil(klass));
        // Any spelling of the group would do: Finish only uses it to look up the most frequent
        // one.
        pupils_.back().spelling = PupilSpelling(spelling.firstName, spelling.surname);
    }
    spelling.pupil = *found;
}

void Counter::PlaceOnList(SpellingTally& spelling, const QString& className, const QString& surname,
                          const QString& firstName) {
    const PupilMatch match = list_->Match(className, firstName, surname);
    if (match.kind == PupilMatch::Kind::Exact) {
        // A reference, so that the number assigned below is kept in listPupils_ and further
        // spellings of the same listed pupil reach the same tally.
        int& pupil = listPupils_[std::size_t(match.pupil)];
        if (pupil < 0) {
            pupil = NewPupil(match.listClass);
            const RosterPupil& listed = list_->Pupils()[std::size_t(match.pupil)];
            pupils_.back().listPupil = match.pupil;
            pupils_.back().firstName = AsNamed(listed.firstName);
            pupils_.back().surname = AsNamed(listed.surname);
        }
        spelling.pupil = pupil;
        return;
    }
    // Never merged into a pupil of the list: shown apart, as typed, under
    // its class.  A class the list lacks is another teacher's class, and
    // stays as typed, unless it is the likely pupil's class with its letter
    // or number left out («3» or «Б» for «3Б», or nothing at all): then
    // under that class.
    const int likely = match.kind == PupilMatch::Kind::Near ? match.pupil : -1;
    int klass = match.listClass;
    if (klass < 0 && likely >= 0) {
        const QString& likelyClass = list_->Pupils()[std::size_t(likely)].className;
        // The containment test is on class keys. A typed «3» is contained in «3Б» and moves there,
        // while «4» is not and keeps a class of its own.
        if (ClassKey(likelyClass).contains(ClassKey(className))) klass = list_->FindClass(likelyClass);
    }
    if (klass < 0) klass = ClassKeyed(spelling.className, spelling.className);
    // Set from the match, not from klass: a run moved under its likely pupil's class still counts
    // as typed with a class the list lacks, which SettleTypedClasses relies on.
    spelling.offList = match.listClass < 0;
    // The line break keeps the two fields apart, so surname "A B" with first name "C" differs from
    // surname "A" with first name "B C".
    const QString key = spelling.surname + u'\n' + spelling.firstName;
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
    spelling.pupil = *found;
}

// Which class each class a list lacks is shown under, as typed: one where
// all of its runs are, else none (-1).
void Counter::SettleTypedClasses() {
    // Rebuilt from nothing each time, since spellings added after an earlier call may have split a
    // class that was whole then.
    typedClasses_.clear();
    for (auto it = spellings_->cbegin(); it != spellings_->cend(); ++it) {
        if (*it < 0 || !spellingTallies_[std::size_t(*it)].offList) continue;
        const int shown = pupils_[std::size_t(spellingTallies_[std::size_t(*it)].pupil)].klass;
        // Once a class is marked -1 it stays so: shown is an index of 0 or more, so it differs
        // from -1 and the mark is written again. If «3» leads to pupils of both 3А and 3Б, the
        // result is -1 whatever the order of the hash.
        const auto known = typedClasses_.constFind(it.key().className);
        if (known == typedClasses_.cend())
            typedClasses_.insert(it.key().className, shown);
        else if (*known != shown)
            typedClasses_[it.key().className] = -1;
    }
    typedClassesSettled_ = true;
}

// Lists the exact spellings whose typed class has no single class to be shown under, each with the
// class number its pupil has. Class returns -1 for such a class name, so its answers have to be
// assigned pupil by pupil.
std::vector<std::pair<QStringList, int>> Counter::SpellingsOfClassesShownApart() {
    SettleTypedClasses();
    std::vector<std::pair<QStringList, int>> apart;
    for (auto it = spellings_->cbegin(); it != spellings_->cend(); ++it) {
        if (*it < 0 || !spellingTallies_[std::size_t(*it)].offList || typedClasses_.value(it.key().className) >= 0)
            continue;
        apart.emplace_back(QStringList{it.key().className, it.key().surname, it.key().firstName},
                           pupils_[std::size_t(spellingTallies_[std::size_t(*it)].pupil)].klass);
    }
    return apart;
}

std::vector<QStringList> Counter::SpellingsOfSharedPupils() const {
    std::vector<QStringList> shared;
    for (auto it = spellings_->cbegin(); it != spellings_->cend(); ++it) {
        if (*it < 0) continue;
        const SpellingTally& spelling = spellingTallies_[std::size_t(*it)];
        if (pupils_[std::size_t(spelling.pupil)].spellings > 1)
            shared.push_back({it.key().className, it.key().surname, it.key().firstName});
    }
    return shared;
}

// Gives the class number for AddClassAnswers, or -1 if the filter refuses the class or, with a
// list, if no single class stands for it.
int Counter::Class(const QString& className) {
    if (!filter_.SelectsClass(className)) return -1;
    if (list_) {
        if (const int listClass = list_->FindClass(className); listClass >= 0) return listClass;
        // Settled at first need and then reused, so the names have to go through Pupil before this
        // is asked; a spelling added later is not seen until SpellingsOfClassesShownApart settles
        // again.
        if (!typedClassesSettled_) SettleTypedClasses();
        return typedClasses_.value(className, -1);
    }
    const QString named = AsNamed(className);
    // The same key as in PlaceWithoutList, so answers reach the class its pupils are in. A class
    // made here without any pupil's run is left out by Finish.
    return ClassKeyed(ClassKey(named), named);
}

void Counter::AddClassAnswers(int klass, int factor1, int factor2, int product, int asked, int wrong) {
    // One call switches the whole report: Finish then takes the facts of every class from these
    // counts and no longer sums its pupils' answers. Answers have to be counted this way for all
    // classes or for none.
    classesApart_ = true;
    classes_[std::size_t(klass)].counted.Count(factor1, factor2, product, asked, wrong);
}

void Counter::AddRun(int spelling, const RunMark& run, QStringView runId) {
    SpellingTally& counted = spellingTallies_[std::size_t(spelling)];
    ++counted.runs;
    PupilTally& tally = pupils_[std::size_t(counted.pupil)];
    tally.runs.push_back(run);
    // Only a null id means that none was given; an empty one is recorded with length 0.
    if (!runId.isNull()) {
        // The offset is taken before the text is appended, so it points at the start of this id in
        // the shared string.
        tally.ids.emplace_back(std::uint32_t(runIds_.size()), std::uint32_t(runId.size()));
        runIds_ += runId;
    }
    ++runCount_;
}

void Counter::ExpectRuns(int spelling, qint64 runs) {
    std::vector<RunMark>& kept = pupils_[std::size_t(spellingTallies_[std::size_t(spelling)].pupil)].runs;
    // Adds to the capacity, not to the size: two spellings of one pupil may announce 10 and 5 runs
    // before any is added, and a size still at 0 would reserve 10 and then nothing more, instead
    // of room for 15.
    if (runs > 0) kept.reserve(kept.capacity() + std::size_t(runs));
}

// Adds weight for choosing the shown spelling without adding a run: neither the pupil's runs nor
// runCount_ change. AddRun already adds 1, so a run should not go through both.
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
        // Names the collator holds equal, such as those differing in case, are still ordered by
        // their characters, so the result does not depend on the order of input.
        return a < b;
    }
    // Surname, then first name.
    bool Before(const QString& surnameA, const QString& firstA, const QString& surnameB, const QString& firstB) const {
        if (const int bySurname = collator_.compare(surnameA, surnameB)) return bySurname < 0;
        if (const int byName = collator_.compare(firstA, firstB)) return byName < 0;
        return std::pair(surnameA, firstA) < std::pair(surnameB, firstB);
    }

private:
    QCollator collator_;
};

// How the page names a pupil: surname first.
QString SurnameFirst(const QString& firstName, const QString& surname) {
    if (surname.isEmpty()) return firstName;
    if (firstName.isEmpty()) return surname;
    return surname + u' ' + firstName;
}

void SortByTime(std::vector<RunMark>& runs, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& ids,
                const QString& runIds) {
    // Ids line up with runs by position only when every run had one. Otherwise the time alone
    // decides and the stable sort keeps runs of the same moment as they were added.
    if (ids.size() != runs.size()) {
        std::stable_sort(runs.begin(), runs.end(), [](const RunMark& a, const RunMark& b) { return a.UtcMs() < b.UtcMs(); });
        return;
    }
    // Positions are sorted instead of the runs, because an id is found by the run's original
    // position, which moving the runs would lose.
    std::vector<std::uint32_t> order(runs.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    const auto id = [&](std::uint32_t i) { return QStringView(runIds).mid(ids[i].first, ids[i].second); };
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        if (runs[a].UtcMs() != runs[b].UtcMs()) return runs[a].UtcMs() < runs[b].UtcMs();
        // Runs of the same moment go by id, so their order is the same whatever order they were
        // added in.
        return id(a) < id(b);
    });
    std::vector<RunMark> sorted;
    sorted.reserve(order.size());
    for (const std::uint32_t i : order) sorted.push_back(runs[i]);
    runs = std::move(sorted);
}

// Dates spanning fewer days than this are drawn day by day, else week by week.
constexpr qint64 kDaysOfTrendByDay = 21;

// The date a day's runs are drawn at: the day itself, or the Monday of its week. Monday is day 1,
// so a Wednesday (3) goes back 2 days and a Sunday (7) goes back 6.
QDate TrendDate(const QDate& day, bool byDay) { return byDay ? day : day.addDays(1 - day.dayOfWeek()); }

void AddRunTo(ClassSummary& klass, const RunMark& run) {
    ++klass.runCount;
    klass.right += run.rightCount;
    // A grade outside the scale still counts as a run with its right answers, but has no place in
    // the array of grades.
    if (run.grade >= kLowestGrade && run.grade <= kHighestGrade) ++klass.grades[std::size_t(run.grade - kLowestGrade)];
}

}  // namespace

// Moves the tallies into the summary in dependent steps: spellings are weighed first, since names
// come from them; then runs are sorted and added to classes; then the dates of all runs fix the
// trend's step; last the classes are chosen, ordered and moved out.
Summary Counter::Finish() {
    const Order order;
    Summary summary;
    summary.runCount = runCount_;
    summary.withList = list_ != nullptr;
    // Without a list each class and pupil is shown in its most frequent
    // spelling, and the page names the groups of several.
    SpellingGroups classNames(ClassKey);
    std::vector<SpellingGroups> pupilNames;
    if (!list_) {
        pupilNames.assign(classes_.size(), SpellingGroups(PupilSpellingKey));
        for (const SpellingTally& spelling : spellingTallies_) {
            // A spelling without runs, for example one met only in answers, must not affect the
            // name shown.
            if (spelling.runs == 0) continue;
            classNames.Add(spelling.className, spelling.runs);
            pupilNames[std::size_t(pupils_[std::size_t(spelling.pupil)].klass)].Add(
                PupilSpelling(spelling.firstName, spelling.surname), spelling.runs);
        }
    }
    spellingTallies_.clear();
    std::vector<ClassSummary> classes(classes_.size());
    std::vector<FactTally> classFacts(classes_.size());
    // Needed later to find the list's pupils who are missing, so it is complete before any class
    // is finished.
    std::vector<int> matched;  // the list's pupils with runs
    for (std::size_t c = 0; c < classes_.size(); ++c) {
        ClassTally& tally = classes_[c];
        ClassSummary& klass = classes[c];
        klass.className = list_ ? tally.named : classNames.Shown(tally.named);
        if (tally.listClass >= 0) klass.listed = int(list_->PupilsOf(tally.listClass).size());
        if (classesApart_) {
            classFacts[c] = std::move(tally.counted);
        }
    }
    for (PupilTally& tally : pupils_) {
        // A pupil without runs of their own (answers of runs left out) is no pupil.
        if (tally.runs.empty()) continue;
        // Has to precede NeedsHelp, which reads the last three runs as the latest.
        SortByTime(tally.runs, tally.ids, runIds_);
        ClassSummary& klass = classes[std::size_t(tally.klass)];
        PupilSummary pupil;
        if (!list_) SplitPupilSpelling(pupilNames[std::size_t(tally.klass)].Shown(tally.spelling), tally.firstName, tally.surname);
        pupil.firstName = std::move(tally.firstName);
        pupil.surname = std::move(tally.surname);
        pupil.runs = std::move(tally.runs);
        for (const RunMark& run : pupil.runs) {
            pupil.bestGrade = std::max(pupil.bestGrade, run.grade);
            AddRunTo(klass, run);
        }
        pupil.help = NeedsHelp(pupil.runs);
        pupil.wrongFacts = tally.facts.Wrong();
        // The pupils' answers are summed only if no class counts were given; doing both would
        // count them twice.
        if (!classesApart_) classFacts[std::size_t(tally.klass)].Add(tally.facts);
        if (tally.listPupil >= 0) matched.push_back(tally.listPupil);
        pupil.unmatched = tally.unmatched;
        if (tally.likely >= 0) {
            const RosterPupil& likely = list_->Pupils()[std::size_t(tally.likely)];
            pupil.likelyFirstName = AsNamed(likely.firstName);
            pupil.likelySurname = AsNamed(likely.surname);
            pupil.likelyClass = list_->Classes()[std::size_t(list_->FindClass(likely.className))];
        }
        (tally.unmatched ? klass.unmatched : klass.pupils).push_back(std::move(pupil));
    }
    pupils_.clear();
    // The local days the runs were made on.
    for (const ClassSummary& klass : classes)
        for (const auto* pupils : {&klass.pupils, &klass.unmatched})
            for (const PupilSummary& pupil : *pupils)
                for (const RunMark& run : pupil.runs) {
                    const QDate day = run.LocalDay();
                    if (!day.isValid()) continue;
                    if (!summary.firstDay.isValid() || day < summary.firstDay) summary.firstDay = day;
                    if (!summary.lastDay.isValid() || day > summary.lastDay) summary.lastDay = day;
                }
    // A filter with only one end set is not enough to measure a span, so the days of the runs
    // themselves are used then.
    const bool bothEnds = filter_.since.isValid() && filter_.until.isValid();
    const QDate from = bothEnds ? filter_.since : summary.firstDay, to = bothEnds ? filter_.until : summary.lastDay;
    // One choice for the whole report, so the classes' trends share a step. Both ends count: the
    // 1st to the 20th is 20 days and goes by day, the 1st to the 21st is 21 and goes by week.
    // Without valid dates it is by day.
    const bool byDay = !from.isValid() || !to.isValid() || from.daysTo(to) + 1 < kDaysOfTrendByDay;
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
        klass.trendByDay = byDay;
        // The map keeps the points in order of date; a day or week without runs gets no point.
        std::map<QDate, TrendPoint> trend;
        for (const auto* pupils : {&klass.pupils, &klass.unmatched})
            for (const PupilSummary& pupil : *pupils)
                for (const RunMark& run : pupil.runs) {
                    const QDate day = run.LocalDay();
                    if (!day.isValid()) continue;
                    TrendPoint& point = trend[TrendDate(day, byDay)];
                    ++point.runs;
                    point.right += run.rightCount;
                    if (run.grade >= kLowestGrade && run.grade <= kHighestGrade)
                        ++point.grades[std::size_t(run.grade - kLowestGrade)];
                }
        for (auto& [date, point] : trend) {
            point.from = date;
            klass.trend.push_back(point);
        }
        // The list's pupils of the class who made no run in the dates; not
        // when one pupil was chosen.
        const int listClass = classes_[c].listClass;
        if (listClass >= 0 && filter_.pupil.isNull()) {
            for (const int p : PupilsWithoutRuns(*list_, listClass, matched)) {
                const RosterPupil& listed = list_->Pupils()[std::size_t(p)];
                klass.withoutRuns.push_back({AsNamed(listed.firstName), AsNamed(listed.surname)});
            }
            std::sort(klass.withoutRuns.begin(), klass.withoutRuns.end(), [&](const ListedPupil& a, const ListedPupil& b) {
                return order.Before(a.surname, a.firstName, b.surname, b.firstName);
            });
        }
    }
    // A class of the list that nobody took is shown, so that the teacher
    // sees it: when the choices are of classes, not of one pupil.
    std::vector<std::size_t> shown;
    // Indexes are collected and sorted instead of the summaries, because c also leads to classes_
    // and pupilNames, which stay in their original order.
    for (std::size_t c = 0; c < classes.size(); ++c) {
        const ClassSummary& klass = classes[c];
        const bool taken = !klass.pupils.empty() || !klass.unmatched.empty();
        if (taken || (classes_[c].listClass >= 0 && filter_.pupil.isNull() && filter_.SelectsClass(classes_[c].named)))
            shown.push_back(c);
    }
    std::sort(shown.begin(), shown.end(), [&](std::size_t a, std::size_t b) {
        return order.Before(classes[a].className, classes[b].className);
    });
    QHash<QString, QStringList> classGroups;  // shown -> the spellings
    for (const SpellingGroups::Group& group : classNames.Merged())
        classGroups.insert(group.shown, QStringList(group.spellings.begin(), group.spellings.end()));
    for (const std::size_t c : shown) {
        if (!list_) {
            // The groups of spellings made: the class's own, then its pupils'.
            const ClassSummary& klass = classes[c];
            if (const auto group = classGroups.constFind(klass.className); group != classGroups.cend())
                summary.merged.push_back({klass.className, false, klass.className, *group});
            std::vector<MergedSpellings> pupils;
            for (const SpellingGroups::Group& group : pupilNames[c].Merged()) {
                MergedSpellings merged{klass.className, true, {}, {}};
                for (const QString& spelling : group.spellings) {
                    QString first, surname;
                    SplitPupilSpelling(spelling, first, surname);
                    const QString named = SurnameFirst(first, surname);
                    // Repeats are dropped by how they read on the page: surname "A" with first
                    // name "B" and surname "A B" with no first name both read "A B", which leaves
                    // one entry and nothing worth reporting.
                    if (!merged.spellings.contains(named)) merged.spellings << named;
                }
                merged.shown = merged.spellings.front();
                // Spellings apart only in which field holds which word.
                if (merged.spellings.size() > 1) pupils.push_back(std::move(merged));
            }
            std::sort(pupils.begin(), pupils.end(),
                      [&](const MergedSpellings& a, const MergedSpellings& b) { return order.Before(a.shown, b.shown); });
            for (MergedSpellings& merged : pupils) summary.merged.push_back(std::move(merged));
        }
        // Moved only after its name has been copied into the merged groups above; classes[c] must
        // not be read from here on.
        summary.classes.push_back(std::move(classes[c]));
    }
    classes_.clear();
    return summary;
}

// Expects runs in order of time. A lowest grade in the latest run is enough by itself, even if it
// is the only run; falling takes three runs.
HelpReason NeedsHelp(const std::vector<RunMark>& runs) {
    if (runs.empty()) return HelpReason::None;
    if (runs.back().grade <= kLowestGrade) return HelpReason::LatestFailed;
    if (runs.size() < 3) return HelpReason::None;
    const int a = runs[runs.size() - 3].grade, b = runs[runs.size() - 2].grade, c = runs.back().grade;
    // Neither step may rise and the last must be below the first: 5, 4, 4 is falling, while 4, 4,
    // 4 and 5, 3, 4 are not.
    return b <= a && c <= b && c < a ? HelpReason::Falling : HelpReason::None;
}

}  // namespace report
