// SPDX-License-Identifier: GPL-3.0-or-later
// Where a pupil stands with a fact, over days of answers: each standing
// reached and left by its rule.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "practice/standing.h"

namespace {

using practice::Answer;
using practice::Millis;
using practice::Standing;

// Quick takes 1500 ms and Slow 4000 ms, so the threshold has to stay between the two; moved past
// either, it would make the cases test something else than their names say.
constexpr Millis kThreshold = 3000;

// The `Millis` factor makes the product a `Millis`: `At(1, 10)` is one day plus 600 × 60,000 =
// 36,000,000 ms. Answers fall at 9:00 by default, so a case that looks at 10:00 of the same day
// counts them.
Millis At(int day, int hour = 9, int minute = 0) {
    return day * practice::kDayMillis + (hour * 60 + minute) * Millis{60'000};
}
Answer Quick(int day, int hour = 9, int minute = 0) { return {At(day, hour, minute), true, 1500}; }
Answer Slow(int day, int hour = 9) { return {At(day, hour), true, 4000}; }
// At 2000 ms a wrong answer is still under the threshold, so a case with it turns on the error and
// not on slowness.
Answer Wrong(int day, int hour = 9) { return {At(day, hour), false, 2000}; }

struct Case {
    const char* name;
    std::vector<Answer> answers;
    Millis now;
    Standing standing;
};

// Quick answers on days 0 and 1 make the fact fluent on day 1, and the one on day 8, seven days
// later, makes it retained. `then` is appended without sorting, so its answers must lie after day
// 8 to keep the list in order of time.
std::vector<Answer> Retained(std::vector<Answer> then = {}) {
    std::vector<Answer> answers = {Quick(0), Quick(1), Quick(8)};
    answers.insert(answers.end(), then.begin(), then.end());
    return answers;
}

TEST(PracticeStanding, EachStandingIsReachedAndLeftByItsRule) {
    // Several neighbouring rows differ by one answer or a few days, to fix a limit from both
    // sides. After fluency on day 1, a quick answer on day 7 leaves the fact fluent and one on day
    // 8 retains it. After `Slow(5)` the fact is fluent again from day 6, so day 8 is too early and
    // day 13 is the seventh day.
    const Case cases[] = {
        {"never asked", {}, At(30), Standing::NotStudied},
        {"not asked yet by now", {Quick(5)}, At(4), Standing::NotStudied},
        {"one quick answer", {Quick(0)}, At(0, 10), Standing::Learning},
        {"two quick answers in one sitting", {Quick(0, 9, 0), Quick(0, 9, 5)}, At(1), Standing::Learning},
        {"quick on two days", {Quick(0), Quick(1)}, At(1, 10), Standing::Fluent},
        {"two of the last three quick, on two days", {Quick(0), Slow(1), Quick(2)}, At(2, 10), Standing::Fluent},
        {"fluent, then slow", {Quick(0), Quick(1), Slow(1, 10)}, At(2), Standing::Learning},
        {"fluent, then wrong", {Quick(0), Quick(1), Wrong(2)}, At(2, 10), Standing::Learning},
        {"fluent, then quick three times in one sitting",
         {Quick(0), Quick(1), Quick(2, 9, 0), Quick(2, 9, 5), Quick(2, 9, 10)},
         At(2, 10),
         Standing::Fluent},
        {"... and retained a week after fluent",
         {Quick(0), Quick(1), Quick(2, 9, 0), Quick(2, 9, 5), Quick(8)},
         At(8, 10),
         Standing::Retained},
        {"one of the last three quick", {Quick(0), Quick(1), Wrong(2), Wrong(2, 10), Quick(3)}, At(3, 10), Standing::Learning},
        {"quick again 6 days after fluent", {Quick(0), Quick(1), Quick(7)}, At(7, 10), Standing::Fluent},
        {"quick again 7 days after fluent", Retained(), At(8, 10), Standing::Retained},
        {"a slip between starts the 7 days over", {Quick(0), Quick(1), Slow(5), Quick(6), Quick(8)}, At(8, 10), Standing::Fluent},
        {"... counted from fluent again", {Quick(0), Quick(1), Slow(5), Quick(6), Quick(13)}, At(13, 10), Standing::Retained},
        {"retained, still quick", Retained({Quick(9)}), At(10), Standing::Retained},
        {"retained, then wrong", Retained({Wrong(9)}), At(9, 10), Standing::Slipping},
        {"retained, then slow", Retained({Slow(9)}), At(9, 10), Standing::Slipping},
        {"retained, recall under 0.8 by now", Retained(), At(400), Standing::Slipping},
        {"retained, answered quick after the long pause", Retained({Quick(400)}), At(400, 10), Standing::Retained},
        {"fluent, not retained, after a long pause", {Quick(0), Quick(1)}, At(400), Standing::Fluent},
        {"slipping, one quick answer is not enough", Retained({Wrong(9), Wrong(10), Quick(10, 10)}), At(11), Standing::Slipping},
        {"slipping, fluent again", Retained({Wrong(9), Quick(10)}), At(10, 10), Standing::Fluent},
        {"slipping, fluent, retained again", Retained({Wrong(9), Quick(10), Quick(17)}), At(17, 10), Standing::Retained},
        {"the answers after now do not count", Retained({Wrong(9)}), At(8, 10), Standing::Retained},
    };
    // The standings are compared as their words, so a failure prints something readable, and
    // EXPECT lets the remaining rows run after it.
    for (const Case& c : cases)
        EXPECT_STREQ(practice::Text(practice::StandingOf(c.answers, kThreshold, c.now)), practice::Text(c.standing)) << c.name;
}

TEST(PracticeStanding, ARetainedFactSlipsOnTheDayItsRecallFallsUnderFourFifths) {
    const std::vector<Answer> answers = Retained();
    const practice::Card card = practice::Replay(answers, kThreshold);
    // The search starts at the last answer's day and looks at 9:00 of each following day. When it
    // stops, `day + 1` is the first morning with a recall under the limit.
    int day = 8;
    while (card.RecallAt({}, At(day + 1)) >= practice::kSlippingRecall) ++day;
    ASSERT_GT(day, 15);  // weeks, not days, after three quick answers
    // The loop looked at mornings only; here the standing is checked to hold until the last minute
    // of `day` as well.
    EXPECT_EQ(practice::StandingOf(answers, kThreshold, At(day, 23, 59)), Standing::Retained) << day;
    EXPECT_EQ(practice::StandingOf(answers, kThreshold, At(day + 1)), Standing::Slipping) << day + 1;
}

TEST(PracticeStanding, TheTeacherReadsRussianWords) {
    // The words are `std::string` so that EXPECT_EQ compares contents and not addresses. The
    // comparison is byte for byte: an е in place of the ё of «твёрдо» or «закреплён» fails.
    const std::pair<Standing, std::string> words[] = {{Standing::NotStudied, "не изучен"},
                                                      {Standing::Learning, "учится"},
                                                      {Standing::Fluent, "твёрдо"},
                                                      {Standing::Retained, "закреплён"},
                                                      {Standing::Slipping, "забывается"}};
    for (const auto& [standing, word] : words) EXPECT_EQ(practice::Text(standing), word);
}

}  // namespace
