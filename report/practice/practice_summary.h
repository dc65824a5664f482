// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the page and the practice file show of the pupils' practice: per
// pupil the standing of each of the 81 facts, its trend by week, the time
// practised and why the teacher should look; per class how many pupils are
// not yet fluent in each fact and whether practice shows in later tests.
// Numbers only: the page and the file put them in words.

#include <QDate>
#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "practice/facts.h"
#include "practice/standing.h"

namespace report {

// One fact of one pupil, as the practice file lists it.
struct PracticeFact {
    practice::Standing standing = practice::Standing::NotStudied;
    int answers = 0;  // practice answers the pupil typed from memory (not copied from the screen)
    int right = 0;
    std::optional<std::int64_t> medianMs;  // of those answers with a time
    QDateTime lastPractised;               // local time; invalid when never practised
};

// The pupil's facts at the end of one week (from Monday).
struct PracticeWeek {
    QDate monday;
    int fluent = 0;    // facts standing «твёрдо»
    int retained = 0;  // facts standing «закреплён»
};

// Below this share of right practice answers in the last two weeks the
// pupil is flagged.
inline constexpr int kFewestRightPercent = 70;

// Why a pupil's practice needs the teacher's eye, with what shows it.
enum class PracticeFlagKind {
    NoNewFluent,         // the latest sessions (count) brought no fact newly fluent
    FewRight,            // under 70 % of the practice answers right (percent)
    NoPracticeThisWeek,  // practised before, not this week
    Slipping,            // facts retained once and slipping now (facts)
};
struct PracticeFlag {
    PracticeFlagKind kind = PracticeFlagKind::NoNewFluent;
    int count = 0;                      // NoNewFluent: sessions; FewRight: percent right
    std::vector<practice::Fact> facts;  // Slipping: which
};

struct PupilPractice {
    std::array<PracticeFact, practice::kFacts> facts{};  // by practice::IndexOf
    int fluent = 0;                                      // facts standing «твёрдо» now
    int retained = 0;                                    // facts standing «закреплён» now
    std::vector<PracticeWeek> trend;                     // each week from the first practised to the last of the dates
    int sessions = 0;
    int minutesThisWeek = 0;
    int minutesLastWeek = 0;
    int daysThisWeek = 0;
    int daysLastWeek = 0;
    std::vector<PracticeFlag> flags;  // in the order of PracticeFlagKind
};

// Right answers of the tests after practice: on facts the pupil had
// practised to fluency by then, and on facts the pupil never practised.
struct PracticeComparison {
    std::int64_t practisedAsked = 0;
    std::int64_t practisedRight = 0;
    std::int64_t otherAsked = 0;
    std::int64_t otherRight = 0;
};

struct ClassPractice {
    int practising = 0;                             // pupils of the class with a practice session
    std::array<int, practice::kFacts> notFluent{};  // of them, not fluent nor retained in the fact
    PracticeComparison comparison;
    int flagged = 0;  // pupils with a flag
};

}  // namespace report
