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
#include <optional>
#include <utility>
#include <vector>

#include "report/practice/count_practice.h"
#include "report/practice/practice_summary.h"
#include "report/sources/runs.h"

namespace report {

class RosterIndex;
class SpellingGroups;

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

// Why a pupil needs the teacher's help, read from their grades by time;
// the first that holds, in this order.
enum class HelpReason {
    None,
    LatestFailed,  // the latest grade is 2
    ManyFailed,    // at least half of the attempts, two or more, are graded 2
    Falling,       // the latest grade is two or more below the best (5, 5, 4 is one step: no reason)
};
HelpReason NeedsHelp(const std::vector<RunMark>& runs);
// The attempts graded 2 (or lower).
int FailedRuns(const std::vector<RunMark>& runs);

// An answer of the pupil's latest attempt that was wrong, as typed.
struct TypedMistake {
    int questionNo = 0;
    int factor1 = 0;
    int factor2 = 0;
    QString typed;
};

// A pupil of the class list.
struct ListedPupil {
    QString firstName;
    QString surname;
};

// A pupil of the class list with their class as the list spells it.
struct ListedPupilOfClass {
    ListedPupil pupil;
    QString className;
};

struct PupilSummary {
    QString firstName;  // as the page names the pupil: the class list's spelling, or the group's most frequent
    QString surname;
    std::vector<RunMark> runs;  // by time
    int bestGrade = 0;
    std::vector<Fact> wrongFacts;  // most often wrong first; only facts got wrong at least once
    HelpReason help = HelpReason::None;
    // The wrong answers of the latest attempt, by question, as typed: only
    // the latest attempt's are read, so that the page shows what was typed
    // without reading every answer.
    std::vector<TypedMistake> latestMistakes;
    // With a class list: runs that match no pupil of it, named as typed,
    // and the pupil of the list they most likely are (empty names: none is
    // near; likelyClass is that pupil's class as the list spells it).
    bool unmatched = false;
    QString likelyFirstName;
    QString likelySurname;
    QString likelyClass;
    // Runs that could be any of several pupils of the list, none more than
    // another (an everyday name two of them share, a Latin letter that
    // names two classes): whom they could be, and the classes when only
    // the class is in doubt.
    std::vector<ListedPupilOfClass> couldBe;
    QStringList couldBeClasses;
    // A pupil of the list: the spellings of runs typed with the surname
    // alone, matched by it (the only pupil of the class of that surname).
    QStringList bySurname;
    // The pupil's practice; none when the pupil never practised.
    std::optional<PupilPractice> practice;

    const RunMark& Latest() const { return runs.back(); }
};

// The class's attempts of one week (from Monday) or one day.
struct TrendPoint {
    QDate from;  // the Monday, or the day
    int runs = 0;
    std::int64_t right = 0;  // right answers, of kQuestions * runs
    std::array<int, kHighestGrade - kLowestGrade + 1> grades{};
};

struct ClassSummary {
    QString className;                 // the class list's spelling, or the group's most frequent
    std::vector<PupilSummary> pupils;  // by surname, then first name; with a list, its pupils only
    int runCount = 0;
    std::array<int, kHighestGrade - kLowestGrade + 1> grades{};  // runs per grade, lowest first
    PairCount table[kTableSize][kTableSize]{};                   // [factor1 - 1][factor2 - 1]
    std::vector<Fact> wrongFacts;  // most often wrong first; only facts got wrong at least once
    std::int64_t right = 0;        // right answers of all the class's runs, of kQuestions * runCount

    // With a class list.
    int listed = 0;                        // pupils of the class on the list; 0 without a list
    std::vector<ListedPupil> withoutRuns;  // the list's pupils with no attempt in the dates, by surname
    std::vector<PupilSummary> unmatched;   // runs matching no pupil of the list, by surname as typed
    // Without a list, a class typed with a Latin B the journals hold both
    // meanings of («3B»: 3Б and 3В): those two, as shown; else empty.
    QStringList couldBeClasses;

    // The class over time, by date: per day when the dates span under three
    // weeks (21 days, both ends counted), else per week from Monday; the
    // span is that of the dates chosen when both ends are, else from the
    // first to the last day of the runs counted (Summary::firstDay to
    // lastDay), the same for every class.  Runs by their local day; only
    // days and weeks with runs.
    bool trendByDay = false;
    std::vector<TrendPoint> trend;

    // The last two weeks (from Monday) of the dates: the week of the last
    // day chosen (or of the last attempt) and the one before it.
    QDate thisWeek;  // its Monday; invalid when there is no run at all
    TrendPoint thisWeekRuns;
    TrendPoint lastWeekRuns;

    // The class's practice; none when no pupil of it practised.
    std::optional<ClassPractice> practice;
    // Pupils who practised but took no test in the dates: `runs` empty,
    // `practice` set; by surname, then first name.
    std::vector<PupilSummary> practisingOnly;
};

// A class the school has no number for («0», blank, only signs): its runs
// are shown last, under one heading of their own.
bool IsNoClass(const QString& className);

// Spellings counted as one: the page names the groups it made.
struct MergedSpellings {
    QString className;      // the class (as shown) the group is of
    bool pupil = false;     // a pupil's names, else the class's own name
    QString shown;          // as the page shows it ("Иванова Маша" for a pupil: surname first)
    QStringList spellings;  // every spelling of the group as typed, the shown one first
};

struct Summary {
    // In the order a school uses (SchoolOrderBefore); with a list, its
    // classes first; the runs of no class (className empty) last.
    std::vector<ClassSummary> classes;
    int runCount = 0;
    bool withList = false;
    // Without a class list: per class shown, the group of its own name (when
    // typed more than one way) first, then its pupils' groups by name.
    std::vector<MergedSpellings> merged;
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
//
// The one place where spellings become pupils and classes: with a class
// list, each spelling is matched to a pupil of it (RosterIndex::Match), and
// one that matches none, or could be several, is kept apart, as typed
// (its spellings merged as without a list), under its class (or, for a
// class the list lacks, under that of the pupil it most likely is); without
// a list, the spellings of one class or one pupil (roster/matching.h) are
// one, shown in their most frequent spelling.
class Counter {
public:
    // `list` (may be null: no class list) must outlive the counter.
    explicit Counter(const Filter& filter = {}, const RosterIndex* list = nullptr);
    ~Counter();
    Counter(const Counter&) = delete;
    Counter& operator=(const Counter&) = delete;

    // The spellings as typed, for AddRun and AddAnswers; -1 when the filter
    // leaves them out.  Spellings of one pupil give different numbers.
    int Pupil(const QString& className, const QString& surname, const QString& firstName);
    // A run of those spellings; the runs may come in any order.  Runs of one
    // time come by identifier: given for runs of several journals, else in
    // the order added.
    void AddRun(int spelling, const RunMark& run, QStringView runId = {});
    // Room for this many more runs of the spelling, told before its first
    // run is added: a district's page keeps every run, each pupil's in room
    // made once rather than grown.
    void ExpectRuns(int spelling, qint64 runs);
    // A wrong answer of a run of the spelling, as typed, given for runs that
    // may be their pupil's latest (each spelling's latest at least): the
    // page keeps those of the pupil's latest run (of one time, the least
    // identifier; of several journals, as the first gave them).
    void AddLatestMistake(int spelling, std::int64_t utcMs, QStringView runId, std::uint32_t sourceNo,
                          const TypedMistake& mistake);
    // `runs` more runs of the spelling that weigh only in how the page names
    // its pupil and class; none is kept or counted (the spreadsheet file
    // names its lines as the page does without keeping every run).
    void WeighSpelling(int spelling, qint64 runs);
    // `asked` answers to this pair, `wrong` of them wrong.
    void AddAnswers(int spelling, int factor1, int factor2, int product, int asked, int wrong);
    // A practice session of the spelling; one found in several journals is
    // given once.  The spelling weighs in how the page names its pupil and
    // class as a run does.
    void AddPracticeSession(int spelling, const PracticeSitting& sitting);
    // The pupils with a practice session, once the spellings are merged as
    // Finish() merges them: each with every spelling of theirs so far (as
    // typed: class, surname, first name), the runs' and the practice's
    // alike, and their sessions.
    struct Practising {
        int pupil = 0;
        std::vector<QStringList> spellings;
        std::vector<PracticeSitting> sittings;
    };
    std::vector<Practising> PractisingPupils();
    // What the pupil's answers show (CountPupilPractice), and the pupil's
    // share of the class's comparison.
    void SetPractice(int pupil, PupilPractice practice, const PracticeComparison& comparison);
    // The local day of the latest run counted; invalid without one.
    QDate LastRunDay() const;

    Summary Finish();

private:
    struct Spelling;
    struct SpellingTally;
    struct PupilTally;
    struct ClassTally;
    int NewPupil(int klass);
    int ClassKeyed(const QString& key, const QString& named);
    QString TypedClassKey(const QString& named) const;
    void SettleLatinB();
    void MergeClass(int from, int into);
    void MergePupil(int from, int into);
    void SettleSurnamesAlone();
    void Settle();
    void PlaceOnList(SpellingTally& spelling, const QString& className, const QString& surname, const QString& firstName);
    void PlaceWithoutList(SpellingTally& spelling);
    PupilSummary PupilOf(PupilTally& tally, const SpellingGroups* names) const;
    std::vector<std::size_t> ShownClasses(const std::vector<ClassSummary>& classes) const;
    void GroupSpellings(SpellingGroups& classNames, std::vector<SpellingGroups>& pupilNames) const;

    Filter filter_;
    const RosterIndex* list_ = nullptr;
    std::unique_ptr<QHash<Spelling, int>> spellings_;  // as typed -> into spellingTallies_
    std::vector<SpellingTally> spellingTallies_;
    std::unique_ptr<QHash<QString, int>> classIndex_;  // key -> into classes_ (the list's classes come first)
    std::vector<ClassTally> classes_;
    std::vector<PupilTally> pupils_;
    std::vector<int> listPupils_;                  // per pupil of the list: into pupils_, or -1
    QHash<QString, QString> latinB_;               // a class typed with a Latin B -> the key of the class it joins
    QHash<int, std::pair<int, int>> latinBApart_;  // such a class left apart -> its two classes
    QString runIds_;                               // the identifiers given, one after the other
    bool settled_ = false;                         // the spellings merged without a list (Settle)
    int runCount_ = 0;
};


}  // namespace report
