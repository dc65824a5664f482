// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the page shows, counted from the runs: per class its pupils, the
// grade distribution and the wrong answers per pair of factors; per pupil
// the grades over time and the facts got wrong.

#include <QHash>
#include <QString>

#include <array>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "report/model.h"

namespace report {

inline constexpr int kLowestGrade = 2;
inline constexpr int kHighestGrade = 5;
inline constexpr int kTableSize = 9;  // factors 1 to 9

struct PairCount {
    int asked = 0;
    int wrong = 0;
};

// A fact the pupils got wrong, with how often it was asked and got wrong.
struct Fact {
    int factor1 = 0;
    int factor2 = 0;
    int product = 0;
    PairCount count;
};

struct PupilSummary {
    QString firstName;
    QString surname;
    std::vector<RunMark> runs;  // by time
    int bestGrade = 0;
    std::vector<Fact> wrongFacts;  // most often wrong first; only facts got wrong at least once

    const RunMark& Latest() const { return runs.back(); }
};

struct ClassSummary {
    QString className;
    std::vector<PupilSummary> pupils;  // by surname, then first name
    int runCount = 0;
    std::array<int, kHighestGrade - kLowestGrade + 1> grades{};  // runs per grade, lowest first
    PairCount table[kTableSize][kTableSize]{};                   // [factor1 - 1][factor2 - 1]
    std::vector<Fact> wrongFacts;  // most often wrong first; only facts got wrong at least once
};

struct Summary {
    std::vector<ClassSummary> classes;  // in the order a teacher expects ("2А" before "10Б")
    int runCount = 0;
};

// The answers to one pair of factors: how often asked and got wrong.
struct FactTally {
    Fact table[kTableSize][kTableSize]{};
    std::map<std::pair<int, int>, Fact> others;  // factors outside the table, from a journal written by other means

    void Count(int factor1, int factor2, int product, int asked, int wrong);
    void Add(const FactTally& other);
    // The facts got wrong at least once, the most often wrong first, then the
    // larger share, then in table order.
    std::vector<Fact> Wrong() const;
};

// The summary counted from what the journals count: runs and answers by the
// names and classes as typed, merged here into the pupils and classes a
// teacher reads.  Only spellings the filter's class and pupil select count.
class Counter {
public:
    explicit Counter(const Filter& filter = {});
    ~Counter();
    Counter(const Counter&) = delete;
    Counter& operator=(const Counter&) = delete;

    // The pupil these spellings name, or -1 when the filter leaves them out.
    int Pupil(const QString& className, const QString& surname, const QString& firstName);
    // A run of that pupil; the runs may come in any order.  Runs of one
    // time come by identifier: given for runs of several journals, else in
    // the order added.
    void AddRun(int pupil, const RunMark& run, QStringView runId = {});
    // `asked` answers to this pair, `wrong` of them wrong.
    void AddAnswers(int pupil, int factor1, int factor2, int product, int asked, int wrong);
    // Counts of a class as typed, given apart from its pupils' (who then
    // need only the facts they got wrong); -1 when the filter leaves it out.
    int Class(const QString& className);
    // The spellings of pupils spelt more than one way so far: class,
    // surname, first name each.
    std::vector<QStringList> SpellingsOfSharedPupils() const;
    void AddClassAnswers(int klass, int factor1, int factor2, int product, int asked, int wrong);
    int RunCount() const { return runCount_; }

    Summary Finish();

private:
    int ClassNamed(const QString& namedClass);
    struct Spelling;
    struct PupilTally;
    Filter filter_;
    std::unique_ptr<QHash<Spelling, int>> spellings_;
    std::unique_ptr<QHash<QString, int>> classIndex_;   // class as named -> class
    std::vector<QHash<QString, int>> pupilIndex_;      // per class: "surname\nfirst name" -> pupil
    std::vector<PupilTally> pupils_;
    std::vector<QString> classNames_;
    QString runIds_;  // the identifiers given, one after the other
    std::vector<FactTally> classFacts_;  // per class, when counted apart
    bool classesApart_ = false;
    int runCount_ = 0;
};

// The summary of runs whose answers are kept in them.
Summary Summarise(const Runs& runs);

}  // namespace report
