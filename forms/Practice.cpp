// SPDX-License-Identifier: GPL-3.0-or-later
#include "forms/Practice.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>

#include "forms/Unit1.h"
#include "platform/clock.h"
#include "practice/grading.h"
#include "practice/standing.h"

using namespace platform;

// Runs a timed multiplication practice for one pupil. Begin asks the journal for past answers, and
// StartSession turns them into the setup of a practice::Session, which picks the questions.
// ShowNext puts each question on screen; Enter or the timer then ends it through AnswerTyped or
// TimeOut, and both grade it, keep it, say a word and come back to ShowNext. State.Question is
// filled only while a question is open, so one question cannot be answered twice. When the session
// offers no more, EndSession closes it and ShowEnd swaps the question for the results.
TFormPractice* FormPractice = nullptr;

namespace {

UnicodeString U(const std::string& utf8) { return UnicodeFromUtf8(utf8); }

const char* const kPraise[] = {"Молодец!", "Верно!", "Отлично!", "Правильно!", "Так держать!"};

// The picture's kinds, in the order of practice::Standing, with the words
// a child reads.
std::vector<TGridKind> PictureKinds() {
    return {{U("ещё не учили"), 0xe6e6e6},
            {U("учишь"), 0xffd966},
            {U("знаешь твёрдо"), 0x93c47d},
            {U("помнишь давно"), 0x38761d},
            {U("повтори"), 0xe69138}};
}

// The standing's number is the index here, so this list must keep the enum's order and length, as
// PictureKinds must.
std::string KindWord(practice::Standing standing) {
    static const char* const words[] = {"ещё не учили", "учишь", "знаешь твёрдо", "помнишь давно", "повтори"};
    return words[static_cast<int>(standing)];
}

// Guards practice::IndexOf, whose result is used as an array index: a kept pair such as 3 × 12 is
// passed over.
bool IsFactor(int n) { return n >= 1 && n <= 9; }

}  // namespace

std::string FactText(practice::Fact fact) { return std::to_string(fact.a) + " × " + std::to_string(fact.b); }

practice::Histories HistoriesOf(const std::vector<journal::PastAnswer>& answers) {
    practice::Histories histories;
    for (const journal::PastAnswer& past : answers) {
        const std::int64_t at = LocalMillisecondsOfUtc(past.answeredUtc);
        if (at < 0 || !IsFactor(past.factor1) || !IsFactor(past.factor2)) continue;
        // A test answer kept before the times were has no time: it counts
        // as given within the default threshold, as the test never hurried.
        const practice::Millis took = past.milliseconds.value_or(practice::kTimeNotKept);
        histories[std::size_t(practice::IndexOf({past.factor1, past.factor2}))].push_back({at, past.right, took});
    }
    // The answers need not arrive sorted by local time; those with equal times keep the order they
    // came in.
    for (auto& fact : histories)
        std::stable_sort(fact.begin(), fact.end(), [](const auto& x, const auto& y) { return x.at < y.at; });
    return histories;
}

// The journal keeps no count of a session's new facts; its answers show
// them.  A fact is new in a session when its first kept answer there was
// shown first (shown with its answer before it was asked); a fact repaired
// after an error was asked, and kept, before it was shown.  The latest
// practice sitting that began new facts gives their count and whether any
// of their answers there was wrong; without one there is no previous
// session to follow.
std::optional<practice::PreviousSession> PreviousSessionOf(const std::vector<journal::PastAnswer>& answers) {
    // The map sorts sittings by their id, so the order of first appearance is kept separately. The
    // backward walk below finds the latest sitting only if the answers arrive oldest first.
    std::vector<std::string> order;  // the practice sittings, oldest first
    std::map<std::string, std::vector<const journal::PastAnswer*>> sittings;
    for (const journal::PastAnswer& past : answers) {
        if (past.kind != journal::PastAnswer::Kind::Practice) continue;
        if (!sittings.count(past.sitting)) order.push_back(past.sitting);
        sittings[past.sitting].push_back(&past);
    }
    for (auto sitting = order.rbegin(); sitting != order.rend(); ++sitting) {
        std::map<int, bool> isNew;  // fact: whether new there
        std::map<int, bool> wrong;
        for (const journal::PastAnswer* past : sittings[*sitting]) {
            if (!IsFactor(past->factor1) || !IsFactor(past->factor2)) continue;
            const int fact = practice::IndexOf({past->factor1, past->factor2});
            // Only the first answer decides. If 7 × 8 was first asked without its answer and later
            // shown with it, the entry stays false and the fact is not new.
            if (!isNew.count(fact)) isNew[fact] = past->shownFirst;
            if (!past->right) wrong[fact] = true;
        }
        int count = 0;
        bool errors = false;
        for (const auto& [fact, fresh] : isNew)
            if (fresh) {
                ++count;
                errors = errors || wrong.count(fact);
            }
        // A sitting that only repeated known facts says nothing about new ones, so the search goes
        // on to the one before it.
        if (count == 0) continue;
        practice::PreviousSession previous;
        // A sitting closed early may hold fewer new facts than a session may plan, so the count is
        // brought into the permitted range.
        previous.new_facts = std::clamp(count, practice::kFewestNewFacts, practice::kMostNewFacts);
        previous.outcome = errors ? practice::NewFactsOutcome::WithErrors : practice::NewFactsOutcome::WithoutError;
        return previous;
    }
    return std::nullopt;
}

// With kLearntNamed at 10, twelve facts give ten names and " и ещё 2"; exactly ten give no tail.
std::string LearntText(const std::vector<practice::Fact>& learnt) {
    if (learnt.empty()) return "Хорошо поработали! Завтра повторим.";
    std::string text = "Сегодня выучено: ";
    const std::size_t shown = std::min(learnt.size(), kLearntNamed);
    for (std::size_t i = 0; i < shown; ++i) text += (i ? ", " : "") + FactText(learnt[i]);
    if (learnt.size() > shown) text += " и ещё " + std::to_string(learnt.size() - shown);
    return text;
}

// The layout comes first because it sets the control pointers through which the handlers are
// attached.
TFormPractice::TFormPractice() {
    BuildFromLayout();
    OnCreate = [this] { FormCreate(this); };
    OnActivate = [this] { FormActivate(this); };
    OnClose = [this] { FormClose(this); };
    OnEscape = [this] { Close(); };
    MaskEdit1->OnKeyPress = [this](char& key) { MaskEdit1KeyPress(MaskEdit1, key); };
    BitBtn1->OnClick = [this] { BitBtn1Click(BitBtn1); };
    Timer1.OnTimer = [this] { Timer1Timer(&Timer1); };
}

void TFormPractice::FormCreate(TObject*) {
    Label1->SetCaption(UnicodeString());
    Label2->SetCaption(UnicodeString());
    Label3->SetCaption(UnicodeString());
    Label4->Hide();
    Picture1->Hide();
    BitBtn1->Hide();
    Picture1->SetKinds(PictureKinds());
}

// The first showing of the main window opens the registration over it;
// closed without a pupil, there is nothing to practise and the program ends.
void TFormPractice::FormActivate(TObject*) {
    Form1->ShowModal();
    // Begin runs inside the registration's button handler, before its modal display ends, so Begun
    // is already set here if the pupil went on.
    if (!State.Begun) Close();
}

void TFormPractice::Begin() {
    State.Begun = true;
    State.Pupil = {ToUtf8(PupilRecord.UserName), ToUtf8(PupilRecord.UserSurname), ToUtf8(PupilRecord.UserClass)};
    State.OpenedAt = NowMilliseconds();
    State.CalendarAtOpen = LocalCalendarMilliseconds();
    // The flag is set and the timer started before the read, so a reply that comes at once is
    // accepted and one that never comes is caught by the timer.
    State.WaitingForHistory = true;
    Label3->SetCaption(U("Сейчас начнём…"));
    MaskEdit1->SetFocus();
    Timer1.Start(kClockLook);
    journal::ReadPupilHistory(State.Pupil, [this](bool read, std::vector<journal::PastAnswer> answers) {
        State.HistoryRead = read;
        // A reply that comes after the timer has started the session is dropped; otherwise it
        // would replace the session under way.
        if (State.WaitingForHistory) StartSession(std::move(answers));
    });
}

// Only the elapsed time comes from the steady clock: opened at calendar 1000000 and steady 5000, a
// steady reading of 7500 gives 1002500. Setting the computer's clock during practice therefore
// does not move the session's time.
practice::Millis TFormPractice::SessionNow() const { return State.CalendarAtOpen + (NowMilliseconds() - State.OpenedAt); }

void TFormPractice::StartSession(std::vector<journal::PastAnswer> history) {
    // Cleared first, so that of the journal's reply and the timer only one starts the session.
    State.WaitingForHistory = false;
    practice::Setup setup;
    setup.history = HistoriesOf(history);
    setup.teacher_threshold = journal::PracticeThresholdMs();
    setup.previous = PreviousSessionOf(history);
    setup.seed = std::random_device{}();
    State.Session.emplace(setup, SessionNow());
    State.SessionId = journal::BeginPractice(State.Pupil, {});
    ShowNext();
}

void TFormPractice::ShowNext() {
    const std::optional<practice::Question> next = State.Session->Next(SessionNow());
    if (!next) {
        // The session is closed before ShowEnd asks it for its result.
        EndSession();
        ShowEnd();
        return;
    }
    ShowQuestion(*next);
}

void TFormPractice::ShowQuestion(const practice::Question& question) {
    State.Question = question;
    if (question.phase == practice::Phase::Typing) {
        Label1->SetCaption(U(std::to_string(question.answer)));
        Label3->SetCaption(U("Напечатай это число и нажми Enter"));
    } else if (question.show_answer_first) {
        Label1->SetCaption(U(FactText(question.fact) + " = " + std::to_string(question.answer)));
        Label3->SetCaption(U("Запомни и напиши ответ, потом нажми Enter"));
        // The mark lasts for the whole session, so later answers on this fact are also kept as
        // shown first, even when the question hides the answer.
        State.ShownToday[std::size_t(practice::IndexOf(question.fact))] = true;
    } else {
        Label1->SetCaption(U(FactText(question.fact) + " ="));
        Label3->SetCaption(U("Напиши ответ и нажми Enter"));
    }
    MaskEdit1->Clear();
    MaskEdit1->SetFocus();
    // Taken last, once the question is set up; both the answer's time and the time limit count
    // from here.
    State.ShownAt = NowMilliseconds();
}

void TFormPractice::MaskEdit1KeyPress(TObject*, char& Key) {
    if (Key != 13) return;
    Key = 0;
    AnswerTyped();
}

void TFormPractice::AnswerTyped() {
    // Enter does nothing before the first question and after the end.
    if (!State.Question || State.Over) return;
    // A copy, because State.Question is emptied below while Keep and SayAfter still need the
    // question.
    const practice::Question question = *State.Question;
    const std::string typed = ToUtf8(MaskEdit1->UnicodeText());
    const std::int64_t took = NowMilliseconds() - State.ShownAt;
    const practice::Outcome outcome = State.Session->Answer(typed, took, SessionNow());
    State.Question.reset();
    Keep(question, outcome, typed);
    SayAfter(question, outcome, false);
    ShowNext();
}

// No countdown is shown: the window only looks at the clock.
void TFormPractice::Timer1Timer(TObject*) {
    if (State.WaitingForHistory && NowMilliseconds() - State.OpenedAt >= kHistoryPatience) {
        std::fprintf(stderr, "school-quiz: тренировка: журнал не ответил за %lld с, тренировка идёт без прошлых ответов\n",
                     static_cast<long long>(kHistoryPatience / 1000));
        std::fflush(stderr);
        StartSession({});
        return;
    }
    // The limit is noticed only at a tick, so an Enter pressed just past it still goes to
    // AnswerTyped with its full time.
    if (State.Question && !State.Over && NowMilliseconds() - State.ShownAt >= practice::kAnswerTimeLimit) TimeOut();
}

// Needs an open question, which Timer1Timer checks. Text typed but not entered is not read: the
// journal gets an empty text, and the next question clears the field.
void TFormPractice::TimeOut() {
    const practice::Question question = *State.Question;
    const practice::Outcome outcome = State.Session->TimedOut(SessionNow());
    State.Question.reset();
    Keep(question, outcome, std::string());
    SayAfter(question, outcome, true);
    ShowNext();
}

// A counted answer goes to the journal at once; the window never waits
// for it (a journal that fails says so on standard error itself).
void TFormPractice::Keep(const practice::Question& question, const practice::Outcome& outcome, const std::string& typed) {
    if (!outcome.counted || State.SessionId.empty()) return;
    journal::PracticeAnswer answer;
    answer.factor1 = question.fact.a;
    answer.factor2 = question.fact.b;
    answer.typedText = typed;
    answer.right = outcome.right;
    // The time comes from the session's outcome, not from the window's own measurement, so a
    // timed-out question has one too.
    answer.milliseconds = outcome.answer.took;
    answer.shownFirst = State.ShownToday[std::size_t(practice::IndexOf(question.fact))];
    journal::KeepPracticeAnswer(State.SessionId, answer, [this](bool kept) {
        if (kept) ++State.Kept;
    });
}

// The first case that fits wins: running out of time comes before right or wrong, and a typing
// exercise names only the number, without the factors. Praises go round in turn, so with five of
// them the sixth right answer gets the first again.
void TFormPractice::SayAfter(const practice::Question& question, const practice::Outcome& outcome, bool timedOut) {
    const std::string right = question.phase == practice::Phase::Typing
                                  ? std::to_string(question.answer)
                                  : FactText(question.fact) + " = " + std::to_string(question.answer);
    std::string said;
    if (timedOut)
        said = "Время вышло. Верный ответ: " + right;
    else if (outcome.right)
        said = kPraise[State.Praises++ % std::size(kPraise)];
    else if (question.phase == practice::Phase::Typing)
        said = "Нужно было напечатать " + right;
    else if (question.show_answer_first)
        said = "Посмотри внимательно: " + right;
    else
        said = "Верный ответ: " + right + ". Ничего, запомни!";
    Label2->SetCaption(U(said));
}

void TFormPractice::EndSession() {
    // The end is reached twice in a finished practice, from ShowNext and again when the window
    // closes; the second call must not close the session or the journal's sitting again.
    if (State.Over) return;
    State.Over = true;
    State.Question.reset();
    Timer1.Stop();
    // There is no session yet if the window closes before the history has arrived.
    if (State.Session) State.Session->Close(SessionNow());
    if (!State.SessionId.empty()) journal::EndPractice(State.SessionId, {});
}

void TFormPractice::ShowEnd() {
    const practice::Summary summary = State.Session->Result();
    Label4->SetCaption(U(LearntText(summary.learnt)));
    // FactAt turns the index back into its factors, and the standing's number selects the cell's
    // kind, in the order FormCreate gave to the picture.
    for (int index = 0; index < practice::kFacts; ++index) {
        const practice::Fact fact = practice::FactAt(index);
        const practice::Standing standing = summary.picture[std::size_t(index)];
        Picture1->SetCell(fact.a, fact.b, static_cast<int>(standing), U(FactText(fact) + ": " + KindWord(standing)));
    }
    Label1->Hide();
    Label2->Hide();
    Label3->Hide();
    MaskEdit1->Hide();
    Label4->Show();
    Picture1->Show();
    BitBtn1->Show();
    // The answer field that had the focus is now hidden, so the focus moves to the close button,
    // which must be shown first.
    BitBtn1->SetFocus();
}

void TFormPractice::BitBtn1Click(TObject*) { Close(); }

// Escape, the close box or «Закрыть»: what was answered is kept already;
// the session is ended.
void TFormPractice::FormClose(TObject*) { EndSession(); }
