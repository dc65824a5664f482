// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The practice window (school-quiz --practice), the program's main window
// in practice mode: after the registration it reads the pupil's answers
// from the journal, drives one practice session question by question
// (practice/session.h) and keeps every counted answer at once; at the end
// it says what was learnt today and shows the pupil's 9 × 9 picture.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "journal/practice.h"
#include "platform/controls.h"
#include "platform/grid.h"
#include "platform/timer.h"
#include "practice/session.h"

// How long the window waits for the pupil's history before it begins
// without it: a journal that is slow to open never keeps the pupil waiting.
inline constexpr std::int64_t kHistoryPatience = 3000;
// How often the window looks at the clock for the answer's time limit.
inline constexpr int kClockLook = 200;

struct PracticeState {
    journal::Pupil Pupil;
    std::string SessionId;  // empty with the journal off
    std::optional<practice::Session> Session;
    std::optional<practice::Question> Question;  // the one on screen
    std::int64_t ShownAt = 0;                    // NowMilliseconds() when it was shown
    // The session's clock: the local calendar reading when the history was
    // asked for, moved on by the steady millisecond clock since.
    std::int64_t OpenedAt = 0;
    std::int64_t CalendarAtOpen = 0;
    bool Begun = false;  // the registration handed over
    bool WaitingForHistory = false;
    bool HistoryRead = false;
    bool Over = false;
    std::array<bool, practice::kFacts> ShownToday{};  // shown with its answer in this session
    int Praises = 0;
    int Kept = 0;  // answers the journal has committed
};

class TFormPractice : public platform::TForm {
public:
    TFormPractice();

    platform::TLabel* Label1;        // the question, «7 × 8 =», or the number to type
    platform::TLabel* Label2;        // the word after an answer
    platform::TLabel* Label3;        // what to do, «Напиши ответ и нажми Enter»
    platform::TLabel* Label4;        // at the end: what was learnt today
    platform::TMaskEdit* MaskEdit1;  // the answer the pupil types
    platform::TFactGrid* Picture1;   // at the end: the 9 × 9 picture
    platform::TBitBtn* BitBtn1;      // «Закрыть», at the end
    platform::TTimer Timer1;         // looks at the clock for the time limit

    PracticeState State;

    void FormCreate(platform::TObject* Sender);
    void FormActivate(platform::TObject* Sender);
    // The registration is done: the pupil's names are in PupilRecord.
    void Begin();
    void MaskEdit1KeyPress(platform::TObject* Sender, char& Key);
    void Timer1Timer(platform::TObject* Sender);
    void BitBtn1Click(platform::TObject* Sender);
    void FormClose(platform::TObject* Sender);

    // The session's clock, milliseconds of the pupil's local clock.
    practice::Millis SessionNow() const;

private:
    // Builds the window from its compiled layout and binds the controls
    // above to its widgets (LayoutPractice.cpp).
    void BuildFromLayout();
    void StartSession(std::vector<journal::PastAnswer> history);
    void ShowNext();
    void ShowQuestion(const practice::Question& question);
    void AnswerTyped();
    void TimeOut();
    void Keep(const practice::Question& question, const practice::Outcome& outcome, const std::string& typed);
    void SayAfter(const practice::Question& question, const practice::Outcome& outcome, bool timedOut);
    void EndSession();
    void ShowEnd();
};
extern TFormPractice* FormPractice;

// What the window makes of the journal's answers, plain functions for its
// tests: each fact's answers on the pupil's local clock, and the previous
// session as its answers show it.
practice::Histories HistoriesOf(const std::vector<journal::PastAnswer>& answers);
std::optional<practice::PreviousSession> PreviousSessionOf(const std::vector<journal::PastAnswer>& answers);
// «7 × 8»
std::string FactText(practice::Fact fact);
// What the end screen says was learnt: the first facts by name, the rest
// counted, so that the sentence keeps to its two lines.
inline constexpr std::size_t kLearntNamed = 10;
std::string LearntText(const std::vector<practice::Fact>& learnt);
