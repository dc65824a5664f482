// SPDX-License-Identifier: GPL-3.0-or-later
// Where a pupil stands with one fact, as the teacher reads it: a pure
// function of the fact's answers and a moment.

#pragma once

#include <span>

#include "practice/card.h"
#include "practice/fsrs.h"

namespace practice {

enum class Standing {
    NotStudied,  // never practised nor asked
    Learning,
    Fluent,
    Retained,
    Slipping,
};

// The words the teacher reads, UTF-8.
const char* Text(Standing standing);

// Below this predicted recall a retained fact is slipping.
inline constexpr double kSlippingRecall = 0.8;
// The days between becoming fluent and the fluent answer that shows the
// fact retained.
inline constexpr int kRetainedAfterDays = 7;

// The standing at `now` of a fact with these time-ordered answers (those
// after `now` do not count yet), graded against the pupil's threshold.
Standing StandingOf(std::span<const Answer> answers, Millis threshold, Millis now, const Parameters& parameters = {});

}  // namespace practice
