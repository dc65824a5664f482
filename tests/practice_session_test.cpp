// SPDX-License-Identifier: GPL-3.0-or-later
// Whole practice sessions driven answer by answer as a pupil would, on a
// test clock the test advances: what is asked, in which order, how it is
// graded, when the session ends and what it reports.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "practice/session.h"

namespace {

using practice::Answer;
using practice::Fact;
using practice::Grade;
using practice::Millis;
using practice::Phase;
using practice::Question;

// Counts from midnight of day 0: At(2, 15) is two days plus 900 minutes. The histories here stay
// at 9:00 or a few minutes after, so a session at 15:00 comes after them even on the same day.
Millis At(int day, int hour = 9, int minute = 0) {
    return day * practice::kDayMillis + (hour * 60 + minute) * Millis{60'000};
}

// Returns a reference into the histories, so assigning to it replaces all the answers of that fact
// and does not add to them.
std::vector<Answer>& Of(practice::Histories& history, Fact fact) {
    return history[static_cast<std::size_t>(practice::IndexOf(fact))];
}

// Every fact answered quickly on two days: fluent everywhere.
practice::Histories FluentHistory() {
    practice::Histories history;
    for (auto& answers : history) answers = {{At(0), true, 1500}, {At(1), true, 1500}};
    return history;
}

// The pupil: how each question is answered, and how long the clock runs
// per question (reading, typing, the window's feedback).
struct Pupil {
    // Whether the pupil gets this question right; the count is how often
    // this fact was asked before.
    std::function<bool(const Question&, int)> right = [](const Question&, int) { return true; };
    // The time reported with the answer, by which it is graded.
    Millis took = 1500;
    // From one question to the next, with the answering time included, so it should not be below
    // `took`. At 5 s a ten-minute session has room for 120 questions.
    Millis pace = 5000;
    bool times_out = false;  // a wrong answer is no answer for 15 s
};

// `at` is the time the question was put, not the time it was answered.
struct Asked {
    Question question;
    practice::Outcome outcome;
    Millis at = 0;
};

struct Sitting {
    std::vector<Asked> asked;
    Millis start = 0;
    // Stays 0 when Drive stopped because it had asked `most` questions.
    Millis ended = 0;  // the time Next first said the session is over
};

// The warm-up, due, new, review, check and repair questions are left.
bool Practice(const Question& question) { return question.phase != Phase::Typing && question.phase != Phase::Placement; }

// Plays the pupil against the session: takes a question from Next, answers it or lets it time out,
// notes both and moves the clock on, until Next has no question or `most` have been asked. The
// caller keeps the session, so it can go on to close it or read its cards and result.
Sitting Drive(practice::Session& session, Millis start, const Pupil& pupil = {}, std::size_t most = 1000) {
    Sitting run{{}, start, 0};
    std::map<int, int> seen;
    Millis now = start;
    while (run.asked.size() < most) {
        const std::optional<Question> question = session.Next(now);
        if (!question) {
            run.ended = now;
            break;
        }
        // Numbers the times a fact is put, shown answers included: for a new fact 0 is the
        // showing, 1 the first return and 2 the second. Typing questions are left out, as they
        // test no fact.
        const int before = question->phase == Phase::Typing ? 0 : seen[practice::IndexOf(question->fact)]++;
        // With the answer on the screen the pupil is right without being consulted, so a pupil's
        // `right` function never sees such a question, yet the count above has moved on.
        const bool right = question->show_answer_first || pupil.right(*question, before);
        practice::Outcome outcome;
        // A wrong answer is sent as "0", which no product of the numbers 1 to 9 equals. A silent
        // pupil sends nothing, and the session is told once the limit has passed.
        if (!right && pupil.times_out)
            outcome = session.TimedOut(now + practice::kAnswerTimeLimit);
        else
            outcome = session.Answer(right ? std::to_string(question->answer) : "0", pupil.took, now + pupil.took);
        run.asked.push_back({*question, outcome, now});
        // By default a question put at 0 is answered at 1.5 s and the next is put at 5 s. A
        // timed-out one adds its 15 s limit to the pace, which puts the next at 20 s.
        now += pupil.pace + (!right && pupil.times_out ? practice::kAnswerTimeLimit : 0);
    }
    return run;
}

// For tests that look at the questions and outcomes alone: the session object is gone on return,
// so a test that needs Result, CardOf or Threshold makes its own and calls Drive.
Sitting Session(const practice::Setup& setup, Millis start, const Pupil& pupil = {}) {
    practice::Session session(setup, start);
    return Drive(session, start, pupil);
}

std::vector<Asked> PracticeOnly(const Sitting& run) {
    std::vector<Asked> asked;
    std::copy_if(run.asked.begin(), run.asked.end(), std::back_inserter(asked),
                 [](const Asked& a) { return Practice(a.question); });
    return asked;
}

// The facts shown with their answer as today's new ones, in order.
std::vector<Fact> NewFacts(const Sitting& run) {
    std::vector<Fact> facts;
    for (const Asked& a : run.asked)
        if (a.question.phase == Phase::New && a.question.show_answer_first) facts.push_back(a.question.fact);
    return facts;
}

// Where a fact was asked among the practice questions.
std::vector<std::size_t> Places(const std::vector<Asked>& asked, Fact fact) {
    std::vector<std::size_t> places;
    for (std::size_t i = 0; i < asked.size(); ++i)
        if (asked[i].question.fact == fact) places.push_back(i);
    return places;
}

// The practice questions without the answers shown right after errors:
// those belong to the question answered wrong and take no place.
std::vector<Asked> Places(const std::vector<Asked>& asked) {
    std::vector<Asked> places;
    std::copy_if(asked.begin(), asked.end(), std::back_inserter(places),
                 [](const Asked& a) { return !(a.question.phase == Phase::Repair && a.question.show_answer_first); });
    return places;
}

// Places 3, 5, 8 and 13 give the gaps 1, 2 and 4. The places must be rising, as the subtraction is
// unsigned; fewer than two places give no gap.
std::vector<std::size_t> OthersBetween(const std::vector<std::size_t>& places) {
    std::vector<std::size_t> gaps;
    for (std::size_t i = 1; i < places.size(); ++i) gaps.push_back(places[i] - places[i - 1] - 1);
    return gaps;
}

// Everything is fluent but three facts: 7 × 8 wrong on both days, 6 × 9 wrong and then right, 3 ×
// 4 right but at 5 s and 4.2 s, beyond the 3 s threshold. They are as many as a session without a
// predecessor takes as new, so the tests know exactly which facts will be taught.
practice::Setup WithWrongAndSlowFacts() {
    practice::Setup setup;
    setup.history = FluentHistory();
    Of(setup.history, {6, 9}) = {{At(0), false, 2000}, {At(1), true, 1500}};
    Of(setup.history, {7, 8}) = {{At(0), false, 2000}, {At(1), false, 2500}};
    Of(setup.history, {3, 4}) = {{At(0), true, 5000}, {At(1), true, 4200}};
    return setup;
}

TEST(PracticeSession, FactsWrongInTheHistoryAreTheFirstNewFactsThenTheSlowOnes) {
    const Sitting run = Session(WithWrongAndSlowFacts(), At(2, 15));
    const std::vector<Fact> expected = {{7, 8}, {6, 9}, {3, 4}};  // twice wrong, once wrong, slow
    // Compared as a list, so the order counts as well as the choice.
    EXPECT_EQ(NewFacts(run), expected);
}

TEST(PracticeSession, ANewFactIsShownWithItsAnswerThenReturnsAfterOneTwoFourAndEightOthers) {
    const Sitting run = Session(WithWrongAndSlowFacts(), At(2, 15));
    const std::vector<Asked> asked = PracticeOnly(run);
    ASSERT_EQ(NewFacts(run).size(), 3u);
    // With nothing filtered out, places in `asked` can be used directly for the gaps below.
    ASSERT_EQ(Places(asked).size(), asked.size());  // no error, nothing shown after one
    for (const Fact fact : NewFacts(run)) {
        const std::vector<std::size_t> places = Places(asked, fact);
        // The showing, four returns and the final check. With the showing at place p, the returns
        // fall at p + 2, p + 5, p + 10 and p + 19.
        ASSERT_EQ(places.size(), 6u) << fact.a << " × " << fact.b;
        const Asked& shown = asked[places[0]];
        EXPECT_TRUE(shown.question.show_answer_first);
        EXPECT_FALSE(shown.outcome.counted);  // typed from the screen: no grade
        for (std::size_t i = 1; i < places.size(); ++i) {
            EXPECT_FALSE(asked[places[i]].question.show_answer_first);
            EXPECT_TRUE(asked[places[i]].outcome.counted);
        }
        const std::vector<std::size_t> gaps = OthersBetween(places);
        EXPECT_EQ(std::vector<std::size_t>(gaps.begin(), gaps.begin() + 4), (std::vector<std::size_t>{1, 2, 4, 8}));
        EXPECT_EQ(asked[places[5]].question.phase, Phase::Check);
        // The check has a least distance and no exact one.
        EXPECT_GE(gaps[4], 2u);
    }
    for (std::size_t i = 1; i < asked.size(); ++i)
        EXPECT_FALSE(asked[i].question.fact == asked[i - 1].question.fact) << "twice in a row at " << i;
}

TEST(PracticeSession, DueFactsComeMostOverdueFirst) {
    // Known and answered yesterday and the day before: none due.  Three
    // facts answered once, quickly, days ago: due since days 2, 3 and 4.
    practice::Setup setup;
    for (auto& answers : setup.history) answers = {{At(4), true, 1500}, {At(5), true, 1500}};
    const std::vector<Fact> due = {{2, 3}, {4, 5}, {8, 9}};
    // A single quick answer gives an interval of 2 days, so answers on days 0, 1 and 2 fall due on
    // days 2, 3 and 4. The list `due` is thus already in the order expected on day 6, the longest
    // overdue first.
    for (int day = 0; day < 3; ++day) Of(setup.history, due[static_cast<std::size_t>(day)]) = {{At(day), true, 1500}};
    const Sitting run = Session(setup, At(6, 15));
    std::vector<Fact> asked;
    for (const Asked& a : run.asked)
        if (a.question.phase == Phase::Due) asked.push_back(a.question.fact);
    // Equality of the whole lists also shows that no other fact was asked as due and that none of
    // the three came twice in that phase.
    EXPECT_EQ(asked, due);
    // ... and before the first known fact between the new ones.
    const auto review = std::find_if(run.asked.begin(), run.asked.end(),
                                     [](const Asked& a) { return a.question.phase == Phase::Review; });
    EXPECT_TRUE(std::none_of(review, run.asked.end(), [](const Asked& a) { return a.question.phase == Phase::Due; }));
}

// The answer the pupil gets wrong, once: which practice question it is.
struct ErrorCase {
    const char* name;
    // Says which questions qualify; the pupil below errs on the first of them and on no other.
    std::function<bool(const Question&)> wrong_once;
};

TEST(PracticeSession, AnErrorIsShownWithItsAnswerAndAskedAgainAfterAtLeastTwoOthers) {
    const ErrorCase cases[] = {
        {"a warm-up fact", [](const Question& q) { return q.phase == Phase::WarmUp; }},
        {"a known fact between", [](const Question& q) { return q.phase == Phase::Review; }},
        {"a new fact's return", [](const Question& q) { return q.phase == Phase::New && !q.show_answer_first; }},
    };
    for (const ErrorCase& c : cases) {
        bool erred = false;
        Pupil pupil;
        // The flag is captured by reference, so it outlasts the single call: the assignment in the
        // return sets it and makes this answer false, and later calls are right at once.
        pupil.right = [&](const Question& q, int) {
            if (erred || !c.wrong_once(q)) return true;
            return !(erred = true);
        };
        const std::vector<Asked> asked = PracticeOnly(Session(WithWrongAndSlowFacts(), At(2, 15), pupil));
        const auto error = std::find_if(asked.begin(), asked.end(), [](const Asked& a) { return !a.outcome.right; });
        ASSERT_NE(error, asked.end()) << c.name;
        EXPECT_EQ(error->outcome.grade, Grade::Again) << c.name;
        const Fact fact = error->question.fact;
        // The very next question shows it with its answer, ungraded.
        const std::size_t at = static_cast<std::size_t>(error - asked.begin());
        // Guards the index at + 1 used in the next four checks.
        ASSERT_LT(at + 1, asked.size()) << c.name;
        EXPECT_TRUE(asked[at + 1].question.fact == fact) << c.name;
        EXPECT_TRUE(asked[at + 1].question.show_answer_first) << c.name;
        EXPECT_EQ(asked[at + 1].question.phase, Phase::Repair) << c.name;
        EXPECT_FALSE(asked[at + 1].outcome.counted) << c.name;
        // It is asked again, graded, after at least two other questions.
        const std::vector<Asked> placed = Places(asked);
        const std::vector<std::size_t> places = Places(placed, fact);
        // Finds the error among the places of this fact; the element after it is the next time the
        // fact is asked.
        const auto wrong = std::find_if(places.begin(), places.end(),
                                        [&placed](std::size_t i) { return !placed[i].outcome.right; });
        ASSERT_LT(wrong + 1, places.end()) << c.name;
        // An error at place 4 and a return at place 7 give 7 - 4 - 1 = 2, the least allowed.
        EXPECT_GE(*(wrong + 1) - *wrong - 1, 2u) << c.name;
        EXPECT_FALSE(placed[*(wrong + 1)].question.show_answer_first) << c.name;
        EXPECT_TRUE(placed[*(wrong + 1)].outcome.counted) << c.name;
        EXPECT_TRUE(placed[*(wrong + 1)].outcome.right) << c.name;
    }
}

TEST(PracticeSession, ANewFactAnsweredWrongStartsItsReturnsOverFromTheShownAnswer) {
    Pupil pupil;
    // Count 0 is the showing and 1 the first return, so the pupil fails on the second return of 7
    // × 8.
    pupil.right = [](const Question& q, int before) { return !(q.fact == Fact{7, 8} && before == 2); };
    const std::vector<Asked> asked = PracticeOnly(Session(WithWrongAndSlowFacts(), At(2, 15), pupil));
    // Taken from the unfiltered list, where the answer shown after the error has an index of its
    // own; the gaps further down use the filtered one.
    const std::vector<std::size_t> all = Places(asked, {7, 8});
    // shown, right, wrong, shown again at once, then three returns and the check
    ASSERT_EQ(all.size(), 8u);
    EXPECT_FALSE(asked[all[2]].outcome.right);
    EXPECT_EQ(all[3], all[2] + 1);
    EXPECT_TRUE(asked[all[3]].question.show_answer_first);
    const std::vector<Asked> placed = Places(asked);
    const std::vector<std::size_t> gaps = OthersBetween(Places(placed, {7, 8}));
    // Eight questions less the repair showing leave seven places, hence six gaps.
    ASSERT_EQ(gaps.size(), 6u);
    EXPECT_EQ(gaps[0], 1u);
    EXPECT_EQ(gaps[1], 2u);
    // After the error the returns follow 2, 4 and 8 others, as a fact answered wrong needs at
    // least two before it comes back. These are lower bounds, unlike the two gaps before the
    // error: a place may already be taken by another question.
    EXPECT_GE(gaps[2], 2u);
    EXPECT_GE(gaps[3], 4u);
    EXPECT_GE(gaps[4], 8u);
    EXPECT_EQ(placed[Places(placed, {7, 8})[6]].question.phase, Phase::Check);
    // The other new facts keep their returns exactly.
    for (const Fact fact : {Fact{6, 9}, Fact{3, 4}}) {
        // The error on 7 × 8 must not shift the returns of the other two facts, so their gaps are
        // held to exact numbers.
        const std::vector<std::size_t> others = OthersBetween(Places(placed, fact));
        ASSERT_GE(others.size(), 4u);
        EXPECT_EQ(std::vector<std::size_t>(others.begin(), others.begin() + 4), (std::vector<std::size_t>{1, 2, 4, 8}));
    }
}

struct GradeCase {
    const char* name;
    Millis typing;  // the typing check's time per number
    bool right;
    bool times_out;
    // Compared with the time in the outcome too, so for the silent pupil it must be the full time
    // limit.
    Millis took;
    Grade grade;
};

// Goes through the session by hand instead of by Drive, because the typing check and the graded
// answer need different times. The threshold is the typing time plus 2 s but at least 3 s: 800 ms
// gives 3,000, so 2,900 is Good and 3,100 Hard; 2,500 ms gives 4,500, so 4,000 is Good and 5,000
// Hard.
TEST(PracticeSession, EachAnswerIsGradedAndUpdatesItsCardAtOnce) {
    const GradeCase cases[] = {
        {"right within 3 s", 800, true, false, 2900, Grade::Good},
        {"right, slower than 3 s", 800, true, false, 3100, Grade::Hard},
        {"wrong", 800, false, false, 1000, Grade::Again},
        {"no answer in 15 s", 800, false, true, practice::kAnswerTimeLimit, Grade::Again},
        {"a slow typist: 4 s within 2.5 s + 2 s", 2500, true, false, 4000, Grade::Good},
        {"a slow typist: 5 s beyond it", 2500, true, false, 5000, Grade::Hard},
    };
    for (const GradeCase& c : cases) {
        practice::Session session(WithWrongAndSlowFacts(), At(2, 15));
        Millis now = At(2, 15);
        for (int i = 0; i < practice::kTypingNumbers; ++i) {
            const std::optional<Question> question = session.Next(now);
            ASSERT_EQ(question->phase, Phase::Typing);
            // With the same time for all the numbers, the median is that time.
            session.Answer(std::to_string(question->answer), c.typing, now += 3000);
        }
        const Question question = *session.Next(now);
        ASSERT_EQ(question.phase, Phase::WarmUp) << c.name;
        // A warm-up fact already has answers in its history, so the check is for one review more
        // and not for a fixed number.
        const int reviews = session.CardOf(question.fact).reviews;
        // The clock moves further than any time reported, even past the 15 s limit, which shows
        // that the grade follows `took` and not the time since the question was put.
        now += 20'000;
        const practice::Outcome outcome = c.times_out
                                              ? session.TimedOut(now)
                                              : session.Answer(c.right ? std::to_string(question.answer) : "1", c.took, now);
        EXPECT_TRUE(outcome.counted) << c.name;
        EXPECT_EQ(outcome.grade, c.grade) << c.name;
        EXPECT_EQ(outcome.answer.right, c.right) << c.name;
        EXPECT_EQ(outcome.answer.took, c.took) << c.name;
        EXPECT_EQ(session.CardOf(question.fact).reviews, reviews + 1) << c.name;
        // Read straight after the answer, with no call between: the card is brought up to date by
        // the answer itself and not by the next question or the end of the session.
        EXPECT_EQ(session.CardOf(question.fact).last_review, now) << c.name;
    }
}

TEST(PracticeSession, TheTypingCheckSetsTheThresholdByItsMedianTime) {
    practice::Setup setup = WithWrongAndSlowFacts();
    setup.teacher_threshold = 2000;
    practice::Session session(setup, At(2, 15));
    // 1 s, 2.6 s, 2.7 s, a mistyped number, 9 s: the median of the right
    // ones is 2.7 s, and 2.7 s + 2 s is above the teacher's 2 s.
    const Millis times[] = {1000, 2600, 2700, 1200, 9000};
    Millis now = At(2, 15);
    for (const Millis took : times) {
        const Question question = *session.Next(now);
        EXPECT_TRUE(question.show_answer_first);
        EXPECT_GE(question.answer, 10);
        EXPECT_LE(question.answer, 99);
        // The time 1200 marks the mistyped number: "5" cannot match a number from 10 to 99. The
        // right ones are sent with spaces around them, which must not make them wrong.
        session.Answer(took == 1200 ? "5" : " " + std::to_string(question.answer) + " ", took, now += 10'000);
    }
    // The right times are 1000, 2600, 2700 and 9000; of the two in the middle the larger is taken,
    // and 2700 + 2000 = 4700. Their mean would give 4650, and counting the mistyped 1200 would
    // make the median 2600 and the threshold 4600.
    EXPECT_EQ(session.Threshold(), 4700);
    // Five answers end the check even though one was wrong: a mistyped number is not asked again.
    EXPECT_EQ(session.Next(now)->phase, Phase::WarmUp);
}

TEST(PracticeSession, ThreeErrorsOnOneFactStopTheNewFactsForTheDay) {
    // The same setup without errors teaches three new facts, so their absence below comes from the
    // errors.
    EXPECT_EQ(NewFacts(Session(WithWrongAndSlowFacts(), At(2, 15))).size(), 3u);
    for (const bool times_out : {false, true}) {
        // Wrong (or silent) on the first warm-up fact each time it comes.
        std::optional<Fact> forgotten;
        Pupil pupil;
        // Settles on the first warm-up fact it meets and fails it from then on. Until then the
        // optional is empty and equals no fact, so the answers are right.
        pupil.right = [&forgotten](const Question& q, int) {
            if (!forgotten && q.phase == Phase::WarmUp) forgotten = q.fact;
            return !(q.fact == forgotten);
        };
        pupil.times_out = times_out;
        const std::vector<Asked> asked = PracticeOnly(Session(WithWrongAndSlowFacts(), At(2, 15), pupil));
        std::vector<std::size_t> errors;
        for (std::size_t i = 0; i < asked.size(); ++i) {
            // Drive gets the shown answers right, so what is left are the graded errors, typed or
            // timed out.
            if (asked[i].outcome.right || !asked[i].outcome.counted) continue;
            EXPECT_TRUE(asked[i].question.fact == forgotten);
            EXPECT_EQ(asked[i].outcome.grade, Grade::Again);
            errors.push_back(i);
        }
        ASSERT_GE(errors.size(), 3u) << times_out;
        // The third error comes within the warm-up: no new fact at all,
        // though many more questions pass.
        const auto shown = [](const Asked& a) { return a.question.phase == Phase::New && a.question.show_answer_first; };
        const auto third = asked.begin() + static_cast<std::ptrdiff_t>(errors[2]);
        EXPECT_EQ(std::count_if(asked.begin(), asked.end(), shown), 0) << times_out;
        // Counts the questions from the third error on. Without it, no new facts could simply mean
        // that the session ended early.
        EXPECT_GT(asked.end() - third, 30) << times_out;
    }
}

// Every fact known but a few: at least the latest three answers right
// and quick; `wrong_before` wrong answers before them.
practice::Setup KnownBut(int wrong_before) {
    practice::Setup setup;
    for (auto& answers : setup.history) {
        // The wrong answers lie a minute apart on day 0, before the right ones, which keeps the
        // history in order of time.
        for (int i = 0; i < wrong_before; ++i) answers.push_back({At(0, 9, i), false, 2000});
        for (int day = 1; day <= 3; ++day) answers.push_back({At(day), true, 1500});
    }
    // Replaces the histories of five facts with two wrong answers each, one more than the four new
    // facts the session may take, so it does not run short of facts to teach.
    for (const Fact fact : {Fact{7, 8}, Fact{6, 9}, Fact{8, 6}, Fact{4, 7}, Fact{9, 7}})
        Of(setup.history, fact) = {{At(2), false, 2000}, {At(3), false, 2000}};
    setup.previous = practice::PreviousSession{3, practice::NewFactsOutcome::WithoutError};  // four new facts
    return setup;
}

TEST(PracticeSession, AboutFourQuestionsInFiveAreKnownAndNineInTenUnderSeventyPercent) {
    struct Case {
        const char* name;
        int wrong_before;
        double least;
        double most;
    };
    const Case cases[] = {{"a pupil 96 % right", 0, 0.75, 0.85}, {"a pupil 49 % right", 3, 0.87, 0.93}};
    for (const Case& c : cases) {
        const practice::Setup setup = KnownBut(c.wrong_before);
        // The other 76 facts have three right answers each, 228 in all, and the five weak ones ten
        // wrong. That is 228 of 238, or 0.958. Three earlier wrong answers on each of the 76 add
        // 228 more: 228 of 466, or 0.489, which is under the 70 percent.
        EXPECT_NEAR(practice::ShareRight(setup.history), c.wrong_before == 0 ? 0.958 : 0.489, 0.001);
        const Sitting run = Session(setup, At(4, 15));
        const std::vector<Asked> asked = PracticeOnly(run);
        const std::vector<Fact> fresh = NewFacts(run);
        // A question counts as known by its fact, not its phase: the returns and the check of a
        // new fact are all on the other side of the share.
        const auto known = std::count_if(asked.begin(), asked.end(), [&fresh](const Asked& a) {
            return std::find(fresh.begin(), fresh.end(), a.question.fact) == fresh.end();
        });
        const double share = static_cast<double>(known) / static_cast<double>(asked.size());
        EXPECT_GE(share, c.least) << c.name << ": " << known << " of " << asked.size();
        EXPECT_LE(share, c.most) << c.name << ": " << known << " of " << asked.size();
    }
}

TEST(PracticeSession, ItEndsByItselfAtTheFirstQuestionAfterTenMinutes) {
    // The three paces meet the ten minutes differently. At 3 s the last question is put at 597 s
    // and the end comes at exactly 600; at 7 s it is 595 and 602, at 13 s 598 and 611.
    for (const Millis pace : {Millis{3000}, Millis{7000}, Millis{13'000}}) {
        practice::Session session(WithWrongAndSlowFacts(), At(2, 15));
        const Sitting run = Drive(session, At(2, 15), {.pace = pace});
        ASSERT_FALSE(run.asked.empty());
        EXPECT_LT(run.asked.back().at - run.start, practice::kSessionLength) << pace;
        EXPECT_GE(run.ended - run.start, practice::kSessionLength) << pace;
        // Less than one pace beyond the limit means that the first call of Next after the ten
        // minutes already ended the session.
        EXPECT_LT(run.ended - run.start, practice::kSessionLength + pace) << pace;
        EXPECT_TRUE(session.Over());
        EXPECT_FALSE(session.Next(run.ended + 1000));
    }
}

TEST(PracticeSession, ClosedItAsksNothingMoreAndReportsWhatItHas) {
    practice::Session session(WithWrongAndSlowFacts(), At(2, 15));
    // Twenty questions at 5 s each take 100 s, so closing at 15:02 does not turn the clock back.
    const Sitting run = Drive(session, At(2, 15), {}, 20);
    session.Close(At(2, 15, 2));
    EXPECT_TRUE(session.Over());
    EXPECT_FALSE(session.Next(At(2, 15, 2)));
    // An answer arriving after the close is accepted as a call but not counted.
    EXPECT_EQ(session.Answer("56", 1000, At(2, 15, 2)).counted, false);
    // The count is of new facts reached before the close, not of the three planned.
    EXPECT_EQ(session.Result().new_facts, 1);
}

TEST(PracticeSession, TheNewFactCountGrowsAfterASessionWithoutErrorsAndShrinksAfterErrors) {
    using practice::NewFactsOutcome;
    struct Case {
        std::optional<practice::PreviousSession> previous;
        int count;
    };
    // Without a previous session the count is 3. An error-free one adds one up to 4, errors take
    // one away down to 2, and a session that got to no new fact leaves the count as it was.
    const Case cases[] = {
        {std::nullopt, 3},
        {practice::PreviousSession{3, NewFactsOutcome::WithoutError}, 4},
        {practice::PreviousSession{4, NewFactsOutcome::WithoutError}, 4},
        {practice::PreviousSession{3, NewFactsOutcome::WithErrors}, 2},
        {practice::PreviousSession{2, NewFactsOutcome::WithErrors}, 2},
        {practice::PreviousSession{4, NewFactsOutcome::NoneAsked}, 4},
    };
    for (const Case& c : cases) {
        practice::Setup setup = WithWrongAndSlowFacts();
        setup.previous = c.previous;
        // Read right after construction: the number is fixed by the setup, before any question is
        // put.
        EXPECT_EQ(practice::Session(setup, At(2, 15)).NewFactCount(), c.count);
    }
    // Driven: a session without an error on its three new facts gives four
    // to the next, one with an error two; closed before any, three again.
    practice::Session clean(WithWrongAndSlowFacts(), At(2, 15));
    Drive(clean, At(2, 15));
    EXPECT_EQ(clean.Result().outcome, NewFactsOutcome::WithoutError);
    EXPECT_EQ(clean.Result().next_new_facts, 4);
    practice::Session erring(WithWrongAndSlowFacts(), At(2, 15));
    Pupil pupil;
    // Count 4 is the fourth return of 6 × 9, after the showing and three right returns. One late
    // error is enough for the outcome to be WithErrors.
    pupil.right = [](const Question& q, int before) { return !(q.fact == Fact{6, 9} && before == 4); };
    Drive(erring, At(2, 15), pupil);
    EXPECT_EQ(erring.Result().outcome, NewFactsOutcome::WithErrors);
    EXPECT_EQ(erring.Result().next_new_facts, 2);
    practice::Session closed(WithWrongAndSlowFacts(), At(2, 15));
    // Five typing numbers and three warm-up facts make eight questions, so the session is closed
    // just before its first new fact.
    Drive(closed, At(2, 15), {}, 8);
    closed.Close(At(2, 15, 1));
    EXPECT_EQ(closed.Result().outcome, NewFactsOutcome::NoneAsked);
    EXPECT_EQ(closed.Result().next_new_facts, 3);
}

TEST(PracticeSession, WithoutHistoryAPlacementAsksOneFactOfEachPairFirst) {
    // A pupil who knows every table but 7's.
    Pupil pupil;
    pupil.right = [](const Question& q, int) { return q.fact.a != 7 && q.fact.b != 7; };
    // At 4 s the typing check and the placement, 50 questions, take 200 s and leave most of the
    // ten minutes for the practice that is examined below.
    pupil.pace = 4000;
    practice::Session session(practice::Setup{}, At(0, 15));
    const Sitting run = Drive(session, At(0, 15), pupil);
    std::vector<Asked> placement;
    std::copy_if(run.asked.begin(), run.asked.end(), std::back_inserter(placement),
                 [](const Asked& a) { return a.question.phase == Phase::Placement; });
    // Nine squares and 36 pairs of different numbers: of 3 × 8 and 8 × 3 just one is asked.
    ASSERT_EQ(placement.size(), 45u);
    std::set<std::pair<int, int>> pairs;
    for (const Asked& a : placement) {
        // minmax puts the smaller number first, so a pair asked both ways round would be stored
        // once and the set would come out smaller than 45.
        pairs.insert(std::minmax(a.question.fact.a, a.question.fact.b));
        EXPECT_FALSE(a.question.show_answer_first);
        EXPECT_TRUE(a.outcome.counted);
        EXPECT_TRUE(session.CardOf(a.question.fact).reviews >= 1);
    }
    EXPECT_EQ(pairs.size(), 45u);
    // typing, placement, then three warm-up facts the pupil showed he knows
    const auto first = std::find_if(run.asked.begin(), run.asked.end(),
                                    [](const Asked& a) { return a.question.phase == Phase::Placement; });
    // The placement begins directly after the typing check.
    EXPECT_EQ(first - run.asked.begin(), practice::kTypingNumbers);
    const auto after = first + 45;
    for (auto it = after; it != after + 3; ++it) {
        EXPECT_EQ(it->question.phase, Phase::WarmUp);
        EXPECT_TRUE(it->question.fact.a != 7 && it->question.fact.b != 7);
    }
    // The warm-up is exactly three facts long.
    EXPECT_NE((after + 3)->question.phase, Phase::WarmUp);
    const std::vector<Fact> fresh = NewFacts(run);
    ASSERT_FALSE(fresh.empty());
    // The pupil fails on all the 7s, so a new fact without a 7 would be one he had shown he knows.
    for (const Fact fact : fresh) EXPECT_TRUE(fact.a == 7 || fact.b == 7) << fact.a << " × " << fact.b;
}

TEST(PracticeSession, AHistoryOfTestRunsIsThePlacement) {
    // One test of the 7s, 1 × 7 and 2 × 7 wrong: those, and 7 × 1 and 7 × 2
    // never asked, are the facts to learn.
    practice::Setup setup;
    // Fills 1 × 7 to 9 × 7 and leaves the other 72 facts without answers; b > 2 makes the first
    // two wrong.
    for (int b = 1; b <= 9; ++b) Of(setup.history, {b, 7}) = {{At(0), b > 2, 2000}};
    const Sitting run = Session(setup, At(3, 15));
    // Even so sparse a history is enough to do without a placement.
    EXPECT_TRUE(std::none_of(run.asked.begin(), run.asked.end(),
                             [](const Asked& a) { return a.question.phase == Phase::Placement; }));
    const std::vector<Fact> fresh = NewFacts(run);
    // Three of the four candidates are taken, the count for a session without a predecessor, so
    // the test leaves open which one is left out.
    EXPECT_EQ(fresh.size(), 3u);
    const std::vector<Fact> wrong = {{1, 7}, {2, 7}, {7, 1}, {7, 2}};
    for (const Fact fact : fresh)
        EXPECT_NE(std::find(wrong.begin(), wrong.end(), fact), wrong.end()) << fact.a << " × " << fact.b;
}

TEST(PracticeSession, TheResultNamesTheFactsFluentSinceTodayAndPicturesAll81) {
    practice::Setup setup = WithWrongAndSlowFacts();
    // A quick answer today gives this fact its second day of quick answers, which is what moves it
    // from learning to fluent.
    Of(setup.history, {4, 6}) = {{At(1), true, 1500}};  // one quick answer yesterday: learning
    Of(setup.history, {2, 5}) = {{At(1), false, 1500}};
    Pupil pupil;
    // Wrong on 2 × 5 whenever it is asked without its answer, so that fact has no right answer of
    // its own yesterday or today.
    pupil.right = [](const Question& q, int) { return !(q.fact == Fact{2, 5}); };
    practice::Session session(setup, At(2, 15));
    const Sitting run = Drive(session, At(2, 15), pupil);
    const practice::Summary summary = session.Result();
    // Looks for a graded question on the fact; a showing would add nothing to its card.
    const auto asked = [&run](Fact fact) {
        return std::any_of(run.asked.begin(), run.asked.end(), [fact](const Asked& a) {
            return a.question.phase != Phase::Typing && a.question.fact == fact && a.outcome.counted;
        });
    };
    // Fatal, since 4 × 6 can become fluent today only if it was asked.
    ASSERT_TRUE(asked({4, 6}));
    EXPECT_NE(std::find(summary.learnt.begin(), summary.learnt.end(), Fact{4, 6}), summary.learnt.end());
    // The two parts of the summary must agree: a fact named as learnt is fluent in the picture as
    // well.
    for (const Fact fact : summary.learnt) {
        const auto standing = summary.picture[static_cast<std::size_t>(practice::IndexOf(fact))];
        EXPECT_TRUE(standing == practice::Standing::Fluent) << fact.a << " × " << fact.b;
    }
    EXPECT_EQ(summary.picture[static_cast<std::size_t>(practice::IndexOf({2, 5}))], practice::Standing::Learning);
    EXPECT_EQ(summary.picture[static_cast<std::size_t>(practice::IndexOf({9, 9}))], practice::Standing::Fluent);
    // 7 × 8, wrong twice before, learnt quick today only: learning still.
    EXPECT_EQ(summary.picture[static_cast<std::size_t>(practice::IndexOf({7, 8}))], practice::Standing::Learning);
}

}  // namespace
