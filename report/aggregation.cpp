#include "aggregation.h"

#include <QCollator>
#include <QHash>
#include <QLocale>

#include <algorithm>
#include <map>
#include <utility>

namespace report {

namespace {

using PairKey = std::pair<int, int>;

bool InTable(int factor) { return factor >= 1 && factor <= kTableSize; }

struct FactTally {
    Fact table[kTableSize][kTableSize]{};
    std::map<PairKey, Fact> others;  // factors outside the table, from a journal written by other means

    void Count(const Answer& a) {
        Fact& fact = InTable(a.factor1) && InTable(a.factor2) ? table[a.factor1 - 1][a.factor2 - 1]
                                                              : others[{a.factor1, a.factor2}];
        if (fact.count.asked == 0) fact = {a.factor1, a.factor2, a.product, {}};
        ++fact.count.asked;
        if (a.wrong) ++fact.count.wrong;
    }

    // The facts got wrong at least once, the most often wrong first, then the
    // larger share, then in table order.
    std::vector<Fact> Wrong() const {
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
};


}  // namespace

struct Summariser::Tallies {
    Summary summary;
    std::vector<FactTally> classFacts;
    std::vector<std::vector<FactTally>> pupilFacts;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> runPupil;  // per run: class, pupil
};

Summariser::Summariser(const Runs& runs) : runs_(runs), tallies_(std::make_unique<Tallies>()) {
    Tallies& t = *tallies_;
    Summary& summary = t.summary;
    summary.runCount = int(runs.runs.size());
    QHash<QString, std::uint32_t> classIndex;
    std::vector<QHash<QString, std::uint32_t>> pupilIndex;  // per class: "surname\nfirst name" -> pupil
    t.runPupil.reserve(runs.runs.size());
    for (const Run& run : runs.runs) {
        const QString className = AsNamed(run.className);
        auto cls = classIndex.constFind(className);
        if (cls == classIndex.cend()) {
            cls = classIndex.insert(className, std::uint32_t(summary.classes.size()));
            summary.classes.push_back({});
            summary.classes.back().className = className;
            pupilIndex.emplace_back();
            t.classFacts.emplace_back();
            t.pupilFacts.emplace_back();
        }
        const std::uint32_t c = *cls;
        ClassSummary& klass = summary.classes[c];
        const QString firstName = AsNamed(run.firstName), surname = AsNamed(run.surname);
        const QString key = surname + u'\n' + firstName;
        auto found = pupilIndex[c].constFind(key);
        if (found == pupilIndex[c].cend()) {
            found = pupilIndex[c].insert(key, std::uint32_t(klass.pupils.size()));
            klass.pupils.push_back({firstName, surname, {}, run.grade, {}});
            t.pupilFacts[c].emplace_back();
        }
        PupilSummary& pupil = klass.pupils[*found];
        pupil.runs.push_back(&run);
        pupil.bestGrade = std::max(pupil.bestGrade, run.grade);
        ++klass.runCount;
        if (run.grade >= kLowestGrade && run.grade <= kHighestGrade) ++klass.grades[run.grade - kLowestGrade];
        t.runPupil.emplace_back(c, *found);
    }
}

Summariser::~Summariser() = default;

void Summariser::Add(const Answer& answer) {
    const auto [c, p] = tallies_->runPupil[answer.run];
    tallies_->classFacts[c].Count(answer);
    tallies_->pupilFacts[c][p].Count(answer);
}

Summary Summariser::Finish() {
    QCollator collator{QLocale(QLocale::Russian, QLocale::Russia)};
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    Tallies& t = *tallies_;
    Summary summary = std::move(t.summary);
    for (std::size_t c = 0; c < summary.classes.size(); ++c) {
        ClassSummary& klass = summary.classes[c];
        klass.wrongFacts = t.classFacts[c].Wrong();
        for (int i = 0; i < kTableSize; ++i)
            for (int j = 0; j < kTableSize; ++j) klass.table[i][j] = t.classFacts[c].table[i][j].count;
        for (std::size_t p = 0; p < klass.pupils.size(); ++p) klass.pupils[p].wrongFacts = t.pupilFacts[c][p].Wrong();
        std::sort(klass.pupils.begin(), klass.pupils.end(), [&](const PupilSummary& a, const PupilSummary& b) {
            if (const int bySurname = collator.compare(a.surname, b.surname)) return bySurname < 0;
            if (const int byName = collator.compare(a.firstName, b.firstName)) return byName < 0;
            return std::pair(a.surname, a.firstName) < std::pair(b.surname, b.firstName);
        });
    }
    std::sort(summary.classes.begin(), summary.classes.end(), [&](const ClassSummary& a, const ClassSummary& b) {
        if (const int byName = collator.compare(a.className, b.className)) return byName < 0;
        return a.className < b.className;
    });
    tallies_ = std::make_unique<Tallies>();
    return summary;
}

Summary Summarise(const Runs& runs) {
    Summariser summariser(runs);
    for (const Answer& answer : runs.answers) summariser.Add(answer);
    return summariser.Finish();
}

}  // namespace report
