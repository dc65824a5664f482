// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the page shows, counted from the runs: per class its pupils, the
// grade distribution and the wrong answers per pair of factors; per pupil
// the grades over time and the facts got wrong.

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>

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

inline constexpr int kQuestions = 20;  // answers of one run

// Why a pupil needs the teacher's help, read from their grades by time.
enum class HelpReason {
    None,
    LatestFailed,  // the latest grade is 2
    Falling,       // the last three grades fall: none higher than the one before, the last below the first
};
HelpReason NeedsHelp(const std::vector<RunMark>& runs);

struct PupilSummary {
    QString firstName;  // as the page names the pupil: the class list's spelling, or the group's most frequent
    QString surname;
    std::vector<RunMark> runs;  // by time
    int bestGrade = 0;
    std::vector<Fact> wrongFacts;  // most often wrong first; only facts got wrong at least once
    HelpReason help = HelpReason::None;
    // With a class list: runs that match no pupil of it, named as typed,
    // and the pupil of the list they most likely are (empty names: none is
    // near; likelyClass is that pupil's class as the list spells it).
    bool unmatched = false;
    QString likelyFirstName;
    QString likelySurname;
    QString likelyClass;

    const RunMark& Latest() const { return runs.back(); }
};

// A pupil of the class list.
struct ListedPupil {
    QString firstName;
    QString surname;
};

// The class's attempts of one week (from Monday) or one day.
struct TrendPoint {
    QDate from;  // the Monday, or the day
    int runs = 0;
    std::int64_t right = 0;  // right answers, of kQuestions * runs
    std::array<int, kHighestGrade - kLowestGrade + 1> grades{};
};

struct ClassSummary {
    QString className;  // the class list's spelling, or the group's most frequent
    std::vector<PupilSummary> pupils;  // by surname, then first name; with a list, its pupils only
    int runCount = 0;
    std::array<int, kHighestGrade - kLowestGrade + 1> grades{};  // runs per grade, lowest first
    PairCount table[kTableSize][kTableSize]{};                   // [factor1 - 1][factor2 - 1]
    std::vector<Fact> wrongFacts;  // most often wrong first; only facts got wrong at least once
    std::int64_t right = 0;        // right answers of all the class's runs, of kQuestions * runCount

    // With a class list.
    int listed = 0;                         // pupils of the class on the list; 0 without a list
    std::vector<ListedPupil> withoutRuns;   // the list's pupils with no attempt in the dates, by surname
    std::vector<PupilSummary> unmatched;    // runs matching no pupil of the list, by surname as typed

    // The class over time, by date: per day when the dates span under three
    // weeks, else per week.
    bool trendByDay = false;
    std::vector<TrendPoint> trend;
};

// Spellings counted as one: the page names the groups it made.
struct MergedSpellings {
    QString className;    // the class (as shown) the group is of
    bool pupil = false;   // a pupil's names, else the class's own name
    QString shown;        // as the page shows it ("Иванова Маша" for a pupil: surname first)
    QStringList spellings;  // every spelling of the group as typed, the shown one first
};

struct Summary {
    std::vector<ClassSummary> classes;  // in the order a teacher expects ("2А" before "10Б")
    int runCount = 0;
    bool withList = false;
    std::vector<MergedSpellings> merged;  // without a class list
    // The local days of the earliest and the latest attempt counted
    // (invalid when there is none).
    QDate firstDay;
    QDate lastDay;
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
