// SPDX-License-Identifier: GPL-3.0-or-later
// One practice session of about ten minutes, driven question by question:
// the window asks Next for what to show, tells the plan the answer (or
// that 15 s passed without one) and shows what it is told; the plan keeps
// every rule.  It never reads a clock: each call brings the caller's time,
// milliseconds of the pupil's local clock as in practice/card.h.
//
// The session runs in steps:
//   typing   five two-digit numbers to type, shown; their median time sets
//            the fluency threshold (practice/grading.h);
//   placement  only without any answer in the history: one question per
//            pair a × b / b × a (45), the answers placing the pupil;
//   warm-up  five known facts (three after a placement);
//   then, mixed: the due facts, most overdue first; today's new facts,
//            each shown with its answer and asked again after 1, 2, 4 and
//            8 other questions, then checked once more; after every error
//            the fact shown with its answer at once (part of the question
//            answered wrong: it takes no place in those counts) and asked
//            again at least two questions later; known facts between them,
//            about four questions in five (nine in ten for a pupil under
//            70 % right).  Three errors on one fact end today's new facts.
// It ends at the first question after ten minutes, or when closed.

#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <string_view>
#include <vector>

#include "practice/card.h"
#include "practice/facts.h"
#include "practice/fsrs.h"
#include "practice/grading.h"
#include "practice/selection.h"
#include "practice/standing.h"

namespace practice {

inline constexpr Millis kSessionLength = 10 * 60'000;
// A new fact needs some twenty questions to come back four times: none is
// begun in the last two minutes.
inline constexpr Millis kLastNewFactAt = 8 * 60'000;
// The window waits this long for an answer, then shows the right one and
// calls TimedOut.
inline constexpr Millis kAnswerTimeLimit = 15'000;
inline constexpr int kTypingNumbers = 5;
// Three errors on one fact in a session: enough new for today.
inline constexpr int kErrorsStoppingNewFacts = 3;

enum class Phase {
    Typing,     // a two-digit number to type, shown
    Placement,  // one fact of each pair, without any history
    WarmUp,     // a fact the pupil knows
    Due,        // a fact whose predicted recall fell under 0.9
    New,        // one of today's new facts: shown, then coming back
    Repair,     // after an error: shown with its answer, then asked again
    Check,      // a new fact once more, after its returns
    Review,     // a known fact between the new ones
};

struct Question {
    Phase phase = Phase::Typing;
    Fact fact;                       // not for Typing
    int answer = 0;                  // the right answer: the product, or the number to type
    bool show_answer_first = false;  // shown with its answer; the pupil types it
};

// What an answer was.  `counted` answers (recalled, not copied from the
// screen, not the typing check) are graded, update the fact's card and are
// the ones the journal keeps, as `answer`.
struct Outcome {
    bool right = false;
    bool counted = false;
    Grade grade = Grade::Again;
    Answer answer;
};

struct PreviousSession {
    int new_facts = kFirstNewFacts;  // the count that session was given
    NewFactsOutcome outcome = NewFactsOutcome::NoneAsked;
};

struct Setup {
    Histories history;                        // every fact's answers before this session, time-ordered
    std::optional<Millis> teacher_threshold;  // the teacher's fluency setting, if any
    std::optional<PreviousSession> previous;  // none before the first session
    std::uint64_t seed = 0;                   // the draws of numbers and order
    Parameters parameters;
};

struct Summary {
    std::vector<Fact> learnt;                // fluent (or retained) now, not before today
    std::array<Standing, kFacts> picture{};  // the 9 × 9 picture, by IndexOf
    int new_facts = 0;                       // today's new facts actually begun
    NewFactsOutcome outcome = NewFactsOutcome::NoneAsked;
    int next_new_facts = kFirstNewFacts;  // for the next session's PreviousSession
    Millis threshold = kDefaultThreshold;
};

class Session {
public:
    Session(const Setup& setup, Millis now);

    // The question to show, the same until it is answered; nothing once the
    // session is over (ten minutes passed, or closed).
    std::optional<Question> Next(Millis now);
    // The pupil's typed answer to the current question, `took` from showing
    // it to the answer.
    Outcome Answer(std::string_view typed, Millis took, Millis now);
    // 15 s without an answer: wrong, graded Again.
    Outcome TimedOut(Millis now);
    void Close(Millis now);

    bool Over() const { return over_; }
    Summary Result() const;
    const Card& CardOf(Fact fact) const { return cards_[static_cast<std::size_t>(IndexOf(fact))]; }
    Millis Threshold() const { return threshold_; }
    int NewFactCount() const { return new_count_; }

private:
    struct Item {
        int fact = 0;
        Phase phase = Phase::Review;
        bool show = false;
        int slot = 0;        // the question number it is due at
        bool exact = false;  // a new fact's return, held at its slot
    };

    Outcome Respond(bool right, Millis took, bool timed_out, Millis now);
    void RespondToTyping(bool right, Millis took, Millis now);
    Outcome Graded(const Item& item, bool right, Millis took, bool timed_out, Millis now);
    void AfterCopy(const Item& item);
    void AfterError(const Item& item);
    void AfterRight(const Item& item);
    void BeginPlacement();
    void BeginPractice(Millis now);
    Item Pick(Millis now);
    std::optional<Item> TakePending(bool exact, Phase phase);
    bool MayBeginNewFact(Millis now) const;
    Item BeginNewFact();
    Item KnownFact(Millis now);
    bool Reserved(int slot) const;
    int FreeSlotFrom(int slot) const;
    bool IsNew(int fact) const;
    bool Pending(int fact) const;
    Question Show(const Item& item) const;

    Parameters parameters_;
    std::optional<Millis> teacher_threshold_;
    std::mt19937_64 draw_;
    Millis start_ = 0;
    Millis end_ = 0;
    bool over_ = false;
    Histories history_;
    Cards cards_{};
    Millis threshold_ = kDefaultThreshold;
    int new_count_ = kFirstNewFacts;

    std::vector<int> typing_;  // numbers still to type
    std::vector<Millis> typing_times_;
    std::vector<Fact> placement_;
    bool placed_ = false;
    std::optional<Item> current_;

    std::array<int, kFacts> order_{};  // a drawn order breaking ties
    std::vector<int> warm_up_;
    std::vector<int> due_;
    std::vector<int> planned_new_;  // today's new facts not yet begun
    std::vector<int> new_today_;
    std::vector<Item> pending_;
    std::optional<Item> copy_;
    std::array<int, kFacts> returns_left_{};
    std::array<int, kFacts> errors_{};
    std::array<int, kFacts> asked_at_{};  // the latest slot asked today, -1 none
    int slot_ = 0;
    int last_fact_ = -1;
    int known_asked_ = 0;
    int new_asked_ = 0;
    int known_per_new_ = 4;
    bool new_stopped_ = false;
    bool new_errors_ = false;
};

}  // namespace practice
