// SPDX-License-Identifier: GPL-3.0-or-later

#include "practice/card.h"

#include <algorithm>

#include "practice/grading.h"

namespace practice {

// Turns answers into a card: Replay folds a history through Reviewed, which measures calendar days
// with DaysBetween and has the memory model turn them into memory, interval and due moment.
std::int64_t DayOf(Millis moment) {
    // Floor division: a moment before 1970 belongs to the day before.
    return moment >= 0 ? moment / kDayMillis : -((-moment + kDayMillis - 1) / kDayMillis);
}

int DaysBetween(Millis earlier, Millis later) {
    return static_cast<int>(std::max<std::int64_t>(0, DayOf(later) - DayOf(earlier)));
}

double Card::RecallAt(const Parameters& parameters, Millis now) const {
    // An unanswered card has stability 0, and Recall would divide by it.
    if (reviews == 0) return 0;
    return Recall(parameters, memory.stability, DaysBetween(last_review, now));
}

Card Reviewed(const Card& card, Millis at, Grade grade, const Parameters& parameters) {
    Card next = card;
    if (card.reviews == 0) {
        next.memory = FirstMemory(parameters, grade);
        next.recall_at_review = 0;
    } else {
        const int elapsed = DaysBetween(card.last_review, at);
        // Read from the old memory, before this answer changes it.
        next.recall_at_review = Recall(parameters, card.memory.stability, elapsed);
        next.memory = NextMemory(parameters, card.memory, elapsed, grade);
        if (grade == Grade::Again) ++next.lapses;
    }
    ++next.reviews;
    next.last_review = at;
    next.interval_days = IntervalDays(parameters, next.memory.stability);
    // kDayMillis makes the product 64-bit: 30 days are 2,592,000,000 ms, more than a 32-bit int
    // holds.
    next.due = at + next.interval_days * kDayMillis;
    return next;
}

// An empty history gives the default card, with reviews at 0.
Card Replay(std::span<const Answer> answers, Millis threshold, const Parameters& parameters) {
    Card card;
    for (const Answer& answer : answers)
        card = Reviewed(card, answer.at, GradeOf(answer.right, answer.took, threshold), parameters);
    return card;
}

}  // namespace practice
