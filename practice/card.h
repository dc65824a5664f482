// SPDX-License-Identifier: GPL-3.0-or-later
// One multiplication fact's card and the answers that make it.  Times are
// given by the caller as milliseconds since 1970-01-01 00:00 of the
// pupil's local clock (the UTC time plus the zone's offset), so that a day
// is the pupil's calendar day: the unit never reads a clock.

#pragma once

#include <cstdint>
#include <span>

#include "practice/fsrs.h"

namespace practice {

using Millis = std::int64_t;
inline constexpr Millis kDayMillis = 86'400'000;

// The calendar day of a moment, counted from 1970-01-01.
std::int64_t DayOf(Millis moment);
// The calendar days from one moment to a later one: an answer at 23:50 and
// the next at 00:10 are a day apart, two in one morning none.  Never
// negative.
int DaysBetween(Millis earlier, Millis later);

struct Card {
    int reviews = 0;  // 0: never answered
    int lapses = 0;   // Again after the first answer
    Memory memory;
    Millis last_review = 0;
    double recall_at_review = 0;  // what the model expected at the latest answer
    int interval_days = 0;
    Millis due = 0;  // the latest answer plus the interval

    double RecallAt(const Parameters& parameters, Millis now) const;
};

// The card after an answer of that grade at that moment.
Card Reviewed(const Card& card, Millis at, Grade grade, const Parameters& parameters = {});

// One answer of a fact: when it was given, whether it was right (a wrong
// answer and a time-out alike are not), and how long the pupil took.
struct Answer {
    Millis at = 0;
    bool right = false;
    Millis took = 0;
};

// The card a time-ordered history of one fact's answers makes, each graded
// against the pupil's fluency threshold.
Card Replay(std::span<const Answer> answers, Millis threshold, const Parameters& parameters = {});

}  // namespace practice
