// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/aggregation.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>

namespace report {

namespace {

bool InTable(int factor) { return factor >= 1 && factor <= kTableSize; }

}  // namespace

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

struct Counter::PupilTally {
    int klass = 0;
    QString firstName, surname;  // as named
    std::vector<RunMark> runs;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ids;  // per run, when given: where in runIds_, how long
    FactTally facts;
    int spellings = 0;
};

Counter::Counter(const Filter& filter)
    : filter_(filter), spellings_(std::make_unique<QHash<Spelling, int>>()),
      classIndex_(std::make_unique<QHash<QString, int>>()) {}

Counter::~Counter() = default;

int Counter::Pupil(const QString& className, const QString& surname, const QString& firstName) {
    Spelling spelling{className, surname, firstName};
    if (const auto found = spellings_->constFind(spelling); found != spellings_->cend()) return *found;
    // The one place where spellings become the pupils and classes a teacher
    // reads: blanks that no page shows do not count.
    int pupil = -1;
    const QString namedClass = AsNamed(className);
    const bool chosen = filter_.SelectsNames(className, surname, firstName);
    if (chosen) {
        const int cls = ClassNamed(namedClass);
        const QString first = AsNamed(firstName), last = AsNamed(surname);
        const QString key = last + u'\n' + first;
        auto found = pupilIndex_[cls].constFind(key);
        if (found == pupilIndex_[cls].cend()) {
            found = pupilIndex_[cls].insert(key, int(pupils_.size()));
            pupils_.push_back({cls, first, last, {}, {}, {}, 0});
        }
        pupil = *found;
        ++pupils_[pupil].spellings;
    }
    spellings_->insert(std::move(spelling), pupil);
    return pupil;
}

std::vector<QStringList> Counter::SpellingsOfSharedPupils() const {
    std::vector<QStringList> shared;
    for (auto it = spellings_->cbegin(); it != spellings_->cend(); ++it)
        if (*it >= 0 && pupils_[*it].spellings > 1) shared.push_back({it.key().className, it.key().surname, it.key().firstName});
    return shared;
}

int Counter::ClassNamed(const QString& namedClass) {
    auto cls = classIndex_->constFind(namedClass);
    if (cls == classIndex_->cend()) {
        cls = classIndex_->insert(namedClass, int(classNames_.size()));
        classNames_.push_back(namedClass);
        pupilIndex_.emplace_back();
        classFacts_.emplace_back();
    }
    return *cls;
}

int Counter::Class(const QString& className) {
    const QString namedClass = AsNamed(className);
    if (!filter_.SelectsClass(className)) return -1;
    return ClassNamed(namedClass);
}

void Counter::AddClassAnswers(int klass, int factor1, int factor2, int product, int asked, int wrong) {
    classesApart_ = true;
    classFacts_[klass].Count(factor1, factor2, product, asked, wrong);
}

void Counter::AddRun(int pupil, const RunMark& run, QStringView runId) {
    PupilTally& tally = pupils_[pupil];
    tally.runs.push_back(run);
    if (!runId.isNull()) {
        tally.ids.emplace_back(std::uint32_t(runIds_.size()), std::uint32_t(runId.size()));
        runIds_ += runId;
    }
    ++runCount_;
}

void Counter::AddAnswers(int pupil, int factor1, int factor2, int product, int asked, int wrong) {
    pupils_[pupil].facts.Count(factor1, factor2, product, asked, wrong);
}

Summary Counter::Finish() {
    QCollator collator{QLocale(QLocale::Russian, QLocale::Russia)};
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    Summary summary;
    summary.runCount = runCount_;
    summary.classes.resize(classNames_.size());
    std::vector<FactTally> classFacts = classesApart_ ? std::move(classFacts_) : std::vector<FactTally>(classNames_.size());
    for (std::size_t c = 0; c < classNames_.size(); ++c) summary.classes[c].className = classNames_[c];
    for (PupilTally& tally : pupils_) {
        // A pupil without runs of their own (answers of runs left out) is no pupil.
        if (tally.runs.empty()) continue;
        ClassSummary& klass = summary.classes[tally.klass];
        if (tally.ids.size() == tally.runs.size()) {
            std::vector<std::uint32_t> order(tally.runs.size());
            for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
            const auto id = [&](std::uint32_t i) { return QStringView(runIds_).mid(tally.ids[i].first, tally.ids[i].second); };
            std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
                if (tally.runs[a].utcMs != tally.runs[b].utcMs) return tally.runs[a].utcMs < tally.runs[b].utcMs;
                return id(a) < id(b);
            });
            std::vector<RunMark> sorted;
            sorted.reserve(order.size());
            for (const std::uint32_t i : order) sorted.push_back(tally.runs[i]);
            tally.runs = std::move(sorted);
        } else {
            std::stable_sort(tally.runs.begin(), tally.runs.end(),
                             [](const RunMark& a, const RunMark& b) { return a.utcMs < b.utcMs; });
        }
        PupilSummary pupil;
        pupil.firstName = std::move(tally.firstName);
        pupil.surname = std::move(tally.surname);
        pupil.runs = std::move(tally.runs);
        for (const RunMark& run : pupil.runs) {
            pupil.bestGrade = std::max(pupil.bestGrade, run.grade);
            ++klass.runCount;
            if (run.grade >= kLowestGrade && run.grade <= kHighestGrade) ++klass.grades[run.grade - kLowestGrade];
        }
        pupil.wrongFacts = tally.facts.Wrong();
        if (!classesApart_) classFacts[tally.klass].Add(tally.facts);
        klass.pupils.push_back(std::move(pupil));
    }
    pupils_.clear();
    for (std::size_t c = 0; c < summary.classes.size(); ++c) {
        ClassSummary& klass = summary.classes[c];
        klass.wrongFacts = classFacts[c].Wrong();
        for (int i = 0; i < kTableSize; ++i)
            for (int j = 0; j < kTableSize; ++j) klass.table[i][j] = classFacts[c].table[i][j].count;
        std::sort(klass.pupils.begin(), klass.pupils.end(), [&](const PupilSummary& a, const PupilSummary& b) {
            if (const int bySurname = collator.compare(a.surname, b.surname)) return bySurname < 0;
            if (const int byName = collator.compare(a.firstName, b.firstName)) return byName < 0;
            return std::pair(a.surname, a.firstName) < std::pair(b.surname, b.firstName);
        });
    }
    summary.classes.erase(std::remove_if(summary.classes.begin(), summary.classes.end(),
                                         [](const ClassSummary& klass) { return klass.pupils.empty(); }),
                          summary.classes.end());
    std::sort(summary.classes.begin(), summary.classes.end(), [&](const ClassSummary& a, const ClassSummary& b) {
        if (const int byName = collator.compare(a.className, b.className)) return byName < 0;
        return a.className < b.className;
    });
    return summary;
}

HelpReason NeedsHelp(const std::vector<RunMark>& runs) {
    if (runs.empty()) return HelpReason::None;
    if (runs.back().grade <= kLowestGrade) return HelpReason::LatestFailed;
    if (runs.size() < 3) return HelpReason::None;
    const int a = runs[runs.size() - 3].grade, b = runs[runs.size() - 2].grade, c = runs.back().grade;
    return b <= a && c <= b && c < a ? HelpReason::Falling : HelpReason::None;
}

Summary Summarise(const Runs& runs) {
    Counter counter;
    std::vector<int> pupilOf;
    pupilOf.reserve(runs.runs.size());
    for (const Run& run : runs.runs) {
        pupilOf.push_back(counter.Pupil(run.className, run.surname, run.firstName));
        counter.AddRun(pupilOf.back(), RunMark::Of(run));
    }
    for (const Answer& a : runs.answers)
        counter.AddAnswers(pupilOf[a.run], a.factor1, a.factor2, a.product, 1, a.wrong ? 1 : 0);
    return counter.Finish();
}

}  // namespace report
