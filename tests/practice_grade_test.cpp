// SPDX-License-Identifier: GPL-3.0-or-later
// The grade an answer earns and the fluency threshold it is measured by.

#include <gtest/gtest.h>

#include <optional>

#include "practice/grading.h"

namespace {

using practice::Grade;
using practice::Millis;

struct GradeCase {
    bool right;
    Millis took;
    Millis threshold;
    Grade grade;
};

TEST(PracticeGrade, TheAnswerAloneDecidesTheGrade) {
    const GradeCase cases[] = {
        {false, 800, 3000, Grade::Again},                                       // wrong however quick
        {false, 3000, 3000, Grade::Again}, {false, 15000, 3000, Grade::Again},  // timed out
        {true, 0, 3000, Grade::Good},      {true, 2999, 3000, Grade::Good},
        {true, 3000, 3000, Grade::Good},  // at the threshold is within it
        {true, 3001, 3000, Grade::Hard},   {true, 14000, 3000, Grade::Hard},
        {true, 4500, 4500, Grade::Good},  // the pupil's own threshold
        {true, 4501, 4500, Grade::Hard},
    };
    for (const GradeCase& c : cases)
        EXPECT_EQ(practice::GradeOf(c.right, c.took, c.threshold), c.grade)
            << (c.right ? "right" : "wrong") << " in " << c.took << " ms against " << c.threshold << " ms";
}

struct ThresholdCase {
    std::optional<Millis> typing;
    std::optional<Millis> teacher;
    Millis threshold;
};

TEST(PracticeGrade, TheThresholdIsThreeSecondsUnlessTypingOrTheTeacherSayOtherwise) {
    const ThresholdCase cases[] = {
        {std::nullopt, std::nullopt, 3000},
        {800, std::nullopt, 3000},   // typing + 2 s shorter than 3 s
        {1000, std::nullopt, 3000},  // equal
        {1001, std::nullopt, 3001},  // longer: the pupil's own
        {2500, std::nullopt, 4500},
        {std::nullopt, 1500, 2000},  // the teacher's setting held within 2..6 s
        {std::nullopt, 2000, 2000},
        {std::nullopt, 4000, 4000},
        {std::nullopt, 6000, 6000},
        {std::nullopt, 9000, 6000},
        {500, 2000, 2500},  // a quick typist under a strict teacher
        {300, 2000, 2300},
        {100, 2000, 2100},
        {3000, 4000, 5000},
        {5000, 6000, 7000},  // never Hard for typing alone
    };
    for (const ThresholdCase& c : cases)
        EXPECT_EQ(practice::FluencyThreshold(c.typing, c.teacher), c.threshold)
            << "typing " << c.typing.value_or(-1) << " ms, teacher " << c.teacher.value_or(-1) << " ms";
}

}  // namespace
