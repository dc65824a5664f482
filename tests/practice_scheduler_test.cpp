// SPDX-License-Identifier: GPL-3.0-or-later
// The card a history of answers makes; the agreement of its figures with
// FSRS-6 is checked against ts-fsrs (practice_oracle_test.cpp).

#include <gtest/gtest.h>

#include <vector>

#include "practice/card.h"
#include "practice/grading.h"

namespace {

using practice::Answer;
using practice::Grade;
using practice::Millis;

Millis At(int day, int hour = 9, int minute = 0) {
    return day * practice::kDayMillis + (hour * 60 + minute) * Millis{60'000};
}

TEST(PracticeScheduler, AReplayGradesEachAnswerByTheThreshold) {
    // Right in 2.5 s, wrong, right in 4 s, right in 1 s: under a 3 s
    // threshold Good, Again, Hard, Good; under 5 s Good, Again, Good, Good.
    const std::vector<Answer> answers = {
        {At(0), true, 2500}, {At(1), false, 1200}, {At(1, 9, 5), true, 4000}, {At(3), true, 1000}};
    const Grade strict[] = {Grade::Good, Grade::Again, Grade::Hard, Grade::Good};
    const Grade lenient[] = {Grade::Good, Grade::Again, Grade::Good, Grade::Good};
    for (const auto& [threshold, grades] : {std::pair{Millis{3000}, strict}, std::pair{Millis{5000}, lenient}}) {
        practice::Card expected;
        for (std::size_t i = 0; i < answers.size(); ++i) expected = practice::Reviewed(expected, answers[i].at, grades[i]);
        const practice::Card card = practice::Replay(answers, threshold);
        EXPECT_EQ(card.reviews, 4);
        EXPECT_EQ(card.lapses, 1);
        EXPECT_DOUBLE_EQ(card.memory.stability, expected.memory.stability) << threshold;
        EXPECT_DOUBLE_EQ(card.memory.difficulty, expected.memory.difficulty) << threshold;
        EXPECT_EQ(card.last_review, At(3));
        EXPECT_EQ(card.due, At(3 + card.interval_days));
    }
    EXPECT_LT(practice::Replay(answers, 3000).memory.stability, practice::Replay(answers, 5000).memory.stability);
}

TEST(PracticeScheduler, AFactNeverAnsweredHasNoCardAndNoRecall) {
    const practice::Card card = practice::Replay({}, 3000);
    EXPECT_EQ(card.reviews, 0);
    EXPECT_EQ(card.RecallAt({}, At(5)), 0);
}

TEST(PracticeScheduler, RecallFallsWithTheCalendarDaysAndIsTheDesiredRetentionAtTheStability) {
    const practice::Card card = practice::Reviewed({}, At(0, 23, 50), Grade::Good);  // stability 2.3065 days
    EXPECT_DOUBLE_EQ(card.RecallAt({}, At(0, 23, 59)), 1.0);
    EXPECT_LT(card.RecallAt({}, At(1, 0, 5)), 1.0);  // fifteen minutes later, but the next day
    for (const int days : {1, 2, 7, 30}) EXPECT_NEAR(practice::Recall({}, days, days), 0.9, 1e-12) << days;
    practice::Parameters fsrs5;
    fsrs5.w[20] = 0.5;  // FSRS-5's decay: another curve through the same point
    EXPECT_NEAR(practice::Recall(fsrs5, 7.0, 7), 0.9, 1e-12);
    // FSRS-6's flatter curve: a fact unseen for ten times its stability is
    // still recalled more often than FSRS-5 predicted.
    EXPECT_GT(practice::Recall({}, 7.0, 70), practice::Recall(fsrs5, 7.0, 70) + 0.1);
    EXPECT_GT(card.RecallAt({}, At(2)), card.RecallAt({}, At(3)));
}

TEST(PracticeScheduler, IntervalsStayWithinOneToThirtyDays) {
    struct Case {
        double stability;
        int days;
    };
    const Case cases[] = {{0.05, 1},  {0.212, 1}, {1.49, 1},  {1.51, 2},  {2.3065, 2},
                          {29.4, 29}, {30.0, 30}, {31.0, 30}, {400.0, 30}};
    for (const Case& c : cases) EXPECT_EQ(practice::IntervalDays({}, c.stability), c.days) << c.stability;
    practice::Parameters longer;
    longer.maximum_interval_days = 365;
    EXPECT_EQ(practice::IntervalDays(longer, 400.0), 365);
    EXPECT_EQ(practice::IntervalDays(longer, 200.0), 200);
}

}  // namespace
