// SPDX-License-Identifier: GPL-3.0-or-later
// The grade of an answer comes from the answer itself, never from the
// pupil: wrong or timed out is Again, right but slower than the pupil's
// fluency threshold Hard, right within it Good.

#pragma once

#include <optional>

#include "practice/card.h"
#include "practice/fsrs.h"

namespace practice {

inline constexpr Millis kDefaultThreshold = 3000;
inline constexpr Millis kLeastTeacherThreshold = 2000;
inline constexpr Millis kGreatestTeacherThreshold = 6000;
// The time an answer counts as when its time was not kept (runs kept
// before the journal kept times): not known to be quick, it is slower than
// any threshold, so it never makes a fact fluent.
inline constexpr Millis kTimeNotKept = 15'000;
// What thinking of a fact takes beyond typing its product.
inline constexpr Millis kThinkingAllowance = 2000;

// The fluency threshold of a pupil: the teacher's setting held within
// 2..6 s, or 3 s without one; raised to the pupil's own time of typing a
// two-digit number plus 2 s when that is longer, so that a slow typist is
// not graded Hard for his typing.
Millis FluencyThreshold(std::optional<Millis> typing_two_digits, std::optional<Millis> teacher_setting);

// An answer exactly at the threshold is still within it.
Grade GradeOf(bool right, Millis took, Millis threshold);

}  // namespace practice
