// SPDX-License-Identifier: GPL-3.0-or-later

#include "practice/grading.h"

#include <algorithm>

namespace practice {

// Sets how quick an answer must be and grades answers by it.
Millis FluencyThreshold(std::optional<Millis> typing_two_digits, std::optional<Millis> teacher_setting) {
    Millis threshold = kDefaultThreshold;
    if (teacher_setting) threshold = std::clamp(*teacher_setting, kLeastTeacherThreshold, kGreatestTeacherThreshold);
    // Applied after the clamp, so it may pass the teacher's greatest: typing in 5000 gives 7000
    // even under a setting of 6000.
    if (typing_two_digits) threshold = std::max(threshold, *typing_two_digits + kThinkingAllowance);
    return threshold;
}

Grade GradeOf(bool right, Millis took, Millis threshold) {
    if (!right) return Grade::Again;
    return took <= threshold ? Grade::Good : Grade::Hard;
}

}  // namespace practice
