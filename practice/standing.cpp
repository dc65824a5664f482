// SPDX-License-Identifier: GPL-3.0-or-later

#include "practice/standing.h"

#include <algorithm>
#include <set>

#include "practice/grading.h"

namespace practice {

namespace {

bool Fast(const Answer& answer, Millis threshold) { return GradeOf(answer.right, answer.took, threshold) == Grade::Good; }

// Fluent after the answer `last`: it was right within the threshold, and so
// were at least 2 of the latest 3 answers, on at least 2 different days (two
// quick answers in one sitting show a fact held for minutes, not known).
bool FluentAfter(std::span<const Answer> answers, std::size_t last, Millis threshold) {
    if (!Fast(answers[last], threshold)) return false;
    const std::size_t first = last >= 2 ? last - 2 : 0;
    int fast = 0;
    std::set<std::int64_t> days;
    for (std::size_t i = first; i <= last; ++i) {
        if (!Fast(answers[i], threshold)) continue;
        ++fast;
        days.insert(DayOf(answers[i].at));
    }
    return fast >= 2 && days.size() >= 2;
}

}  // namespace

const char* Text(Standing standing) {
    switch (standing) {
    case Standing::NotStudied: return "не изучен";
    case Standing::Learning: return "учится";
    case Standing::Fluent: return "твёрдо";
    case Standing::Retained: return "закреплён";
    case Standing::Slipping: return "забывается";
    }
    return "";
}

Standing StandingOf(std::span<const Answer> answers, Millis threshold, Millis now, const Parameters& parameters) {
    const auto counted = static_cast<std::size_t>(
        std::find_if(answers.begin(), answers.end(), [now](const Answer& a) { return a.at > now; }) - answers.begin());
    const std::span<const Answer> given = answers.first(counted);
    Standing standing = Standing::NotStudied;
    Millis fluent_since = 0;
    for (std::size_t i = 0; i < given.size(); ++i) {
        const bool fluent = FluentAfter(given, i, threshold);
        switch (standing) {
        case Standing::NotStudied:
        case Standing::Learning:
            standing = fluent ? Standing::Fluent : Standing::Learning;
            fluent_since = given[i].at;
            break;
        case Standing::Slipping:
            // A slipping fact answered fluently again is fluent anew: it
            // has to show itself retained once more.
            if (fluent) standing = Standing::Fluent;
            fluent_since = given[i].at;
            break;
        case Standing::Fluent:
            // Retained: fluent, then right within the threshold again
            // at least 7 days later; any slip in between starts over.  A
            // quick answer keeps a fluent fact fluent, though three of them
            // in one sitting would not make it so.
            if (!Fast(given[i], threshold))
                standing = Standing::Learning;
            else if (DaysBetween(fluent_since, given[i].at) >= kRetainedAfterDays)
                standing = Standing::Retained;
            break;
        case Standing::Retained:
            // A retained fact answered wrong or slowly is slipping.
            if (!Fast(given[i], threshold)) standing = Standing::Slipping;
            break;
        }
    }
    // ... and so is one whose predicted recall has fallen under 0.8 by now;
    // an answer given after a long pause reads the walk above, not this.
    if (standing != Standing::Retained) return standing;
    const double recall = Replay(given, threshold, parameters).RecallAt(parameters, now);
    return recall < kSlippingRecall ? Standing::Slipping : Standing::Retained;
}

}  // namespace practice
