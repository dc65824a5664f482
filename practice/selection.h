// SPDX-License-Identifier: GPL-3.0-or-later
// Which facts a session picks, read from the pupil's answers: those he
// knows, those due, those to learn today.  Pure functions of the answers,
// the fluency threshold and a moment.

#pragma once

#include <array>
#include <vector>

#include "practice/card.h"
#include "practice/facts.h"
#include "practice/fsrs.h"

namespace practice {

// The time-ordered answers of each fact (tests and practice alike), by
// IndexOf.
using Histories = std::array<std::vector<Answer>, kFacts>;
using Cards = std::array<Card, kFacts>;

// What a fact's answers show.  A fact never answered reads its mirror's
// answers: a pupil who knows 3 × 8 most likely knows 8 × 3, and so one
// question per pair places a pupil over all 81 facts.
enum class Evidence {
    Known,   // fluent or retained, or its latest answer right within the threshold and none of the latest three wrong
    Wrong,   // not known, wrong at least once
    Slow,    // not known, never wrong: right but slower than the threshold
    Unseen,  // neither it nor its mirror ever answered
};
Evidence EvidenceOf(const Histories& histories, int fact, Millis threshold, Millis now, const Parameters& parameters = {});

// Facts to learn, best first: those not known, the wrong ones first (the
// most often wrong, then the most lately wrong), then the slow ones (the
// slowest first), then those never seen, in the order given.
std::vector<int> NewFactCandidates(const Histories& histories, Millis threshold, Millis now,
                                   const std::array<int, kFacts>& order, const Parameters& parameters = {});

// The facts whose predicted recall at `now` is under the desired
// retention, the most overdue (the earliest due) first.
std::vector<int> DueFacts(const Cards& cards, Millis now, const Parameters& parameters);

// Up to `count` known facts that are not due, the best recalled first,
// equals in the order given: an easy start.
std::vector<int> WarmUpFacts(const Histories& histories, const Cards& cards, Millis threshold, Millis now, std::size_t count,
                             const std::array<int, kFacts>& order, const Parameters& parameters);

// The share of right answers over every answer given; 1 without any.
double ShareRight(const Histories& histories);

// How the previous session went with its new facts.
enum class NewFactsOutcome {
    NoneAsked,  // closed before a new fact came
    WithoutError,
    WithErrors,
};
inline constexpr int kFirstNewFacts = 3;
inline constexpr int kFewestNewFacts = 2;
inline constexpr int kMostNewFacts = 4;
// One more new fact after a session without an error on them, one fewer
// after one with errors, within 2..4.
int NextNewFactCount(int count, NewFactsOutcome outcome);

}  // namespace practice
