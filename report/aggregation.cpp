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

Summary Summarise(const Runs& runs) {
    QCollator collator{QLocale(QLocale::Russian, QLocale::Russia)};
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);

    Summary summary;
    summary.runCount = int(runs.runs.size());
    QHash<QString, std::size_t> classIndex;
    std::vector<QHash<QString, std::size_t>> pupilIndex;  // per class: "surname\nfirst name" -> pupil
    std::vector<FactTally> classFacts;
    std::vector<std::vector<FactTally>> pupilFacts;

    for (const Run& run : runs.runs) {
        auto cls = classIndex.constFind(run.className);
        if (cls == classIndex.cend()) {
            cls = classIndex.insert(run.className, summary.classes.size());
            summary.classes.push_back({});
            summary.classes.back().className = run.className;
            pupilIndex.emplace_back();
            classFacts.emplace_back();
            pupilFacts.emplace_back();
        }
        const std::size_t c = *cls;
        ClassSummary& klass = summary.classes[c];
        const QString key = run.surname + u'\n' + run.firstName;
        auto found = pupilIndex[c].constFind(key);
        if (found == pupilIndex[c].cend()) {
            found = pupilIndex[c].insert(key, klass.pupils.size());
            klass.pupils.push_back({run.firstName, run.surname, {}, run.grade, {}});
            pupilFacts[c].emplace_back();
        }
        PupilSummary& pupil = klass.pupils[*found];
        pupil.runs.push_back(&run);
        pupil.bestGrade = std::max(pupil.bestGrade, run.grade);
        ++klass.runCount;
        if (run.grade >= kLowestGrade && run.grade <= kHighestGrade) ++klass.grades[run.grade - kLowestGrade];

        FactTally& pupilTally = pupilFacts[c][*found];
        for (std::uint32_t i = run.answersBegin; i < run.answersBegin + run.answersCount; ++i) {
            const Answer& a = runs.answers[i];
            classFacts[c].Count(a);
            pupilTally.Count(a);
        }
    }

    for (std::size_t c = 0; c < summary.classes.size(); ++c) {
        ClassSummary& klass = summary.classes[c];
        klass.wrongFacts = classFacts[c].Wrong();
        for (int i = 0; i < kTableSize; ++i)
            for (int j = 0; j < kTableSize; ++j) klass.table[i][j] = classFacts[c].table[i][j].count;
        for (std::size_t p = 0; p < klass.pupils.size(); ++p) klass.pupils[p].wrongFacts = pupilFacts[c][p].Wrong();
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
    return summary;
}

}  // namespace report
