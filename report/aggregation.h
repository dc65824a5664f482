#pragma once
// What the page shows, counted from the runs: per class its pupils, the
// grade distribution and the wrong answers per pair of factors; per pupil
// the grades over time and the facts got wrong.

#include <QString>

#include <array>
#include <memory>
#include <vector>

#include "model.h"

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
    std::vector<const Run*> runs;  // by time
    int bestGrade = 0;
    std::vector<Fact> wrongFacts;  // most often wrong first; only facts got wrong at least once

    const Run& Latest() const { return *runs.back(); }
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

// Counts the answers as they come, for runs read and ordered already.  The
// summary points into `runs`, which must outlive it.
class Summariser {
public:
    explicit Summariser(const Runs& runs);
    ~Summariser();
    void Add(const Answer& answer);
    Summary Finish();

private:
    struct Tallies;
    const Runs& runs_;
    std::unique_ptr<Tallies> tallies_;
};

// The summary of runs whose answers are kept in them.
Summary Summarise(const Runs& runs);

}  // namespace report
