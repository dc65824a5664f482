// SPDX-License-Identifier: GPL-3.0-or-later

#include "practice/session.h"

#include <algorithm>
#include <numeric>

namespace practice {

namespace {

// A new fact comes back after 1, 2, 4 and 8 other questions: at these
// question numbers counted from the one that showed it.
constexpr int kReturns[] = {2, 5, 10, 19};
// After an error on a new fact its returns start over, at least 2, 4 and
// 8 other questions apart, counted from the question answered wrong.
constexpr int kReturnsAfterError[] = {3, 5, 9};
// A fact answered wrong is asked again, and a new fact checked after its
// returns, at least two (three) other questions later.
constexpr int kRepairAfter = 3;
constexpr int kCheckAfter = 4;
// Below this share of right answers, BeginPractice asks for nine known questions per new one
// instead of four.
constexpr double kWeakShareRight = 0.7;

std::size_t At(int fact) { return static_cast<std::size_t>(fact); }

bool Firm(Standing standing) { return standing == Standing::Fluent || standing == Standing::Retained; }

bool Contains(const std::vector<int>& facts, int fact) { return std::find(facts.begin(), facts.end(), fact) != facts.end(); }

bool NoHistory(const Histories& history) {
    return std::all_of(history.begin(), history.end(), [](const auto& answers) { return answers.empty(); });
}

}  // namespace

// A session runs from typing numbers, through a placement when the pupil has no history, to
// practice, where Pick chooses each question. Next fills current_ and Respond empties it, so a
// question is answered at most once. The threshold set here knows no typing times; RespondToTyping
// sets it again before any fact is graded.
Session::Session(const Setup& setup, Millis now)
    : parameters_(setup.parameters),
      teacher_threshold_(setup.teacher_threshold),
      draw_(setup.seed),
      start_(now),
      end_(now),
      history_(setup.history),
      threshold_(FluencyThreshold(std::nullopt, setup.teacher_threshold)) {
    if (setup.previous) new_count_ = NextNewFactCount(setup.previous->new_facts, setup.previous->outcome);
    std::iota(order_.begin(), order_.end(), 0);
    // Fisher-Yates: each place swaps with one at or below it. The result breaks ties between facts
    // for the whole session.
    for (std::size_t i = order_.size() - 1; i > 0; --i) std::swap(order_[i], order_[draw_() % (i + 1)]);
    while (typing_.size() < kTypingNumbers) {
        const int number = 10 + static_cast<int>(draw_() % 90);
        if (!Contains(typing_, number)) typing_.push_back(number);
    }
    // -1 ranks a fact not yet asked before one asked at slot 0 in KnownFact.
    asked_at_.fill(-1);
}

std::optional<Question> Session::Next(Millis now) {
    if (over_) return std::nullopt;
    // The time is checked only here, so a late answer to a question already shown still counts.
    if (now - start_ >= kSessionLength) {
        Close(now);
        return std::nullopt;
    }
    // An unanswered question is kept, so calling Next again shows it once more and takes nothing
    // from the queues.
    if (!current_) {
        if (!typing_.empty())
            current_ = Item{typing_.back(), Phase::Typing, true};
        else if (!placement_.empty())
            current_ = Item{IndexOf(placement_.back()), Phase::Placement};
        else
            current_ = Pick(now);
    }
    return Show(*current_);
}

Outcome Session::Answer(std::string_view typed, Millis took, Millis now) {
    if (!current_) return {};
    // Text that is no number gives an empty optional, which equals no answer and so counts as
    // wrong.
    return Respond(TypedNumber(typed) == Show(*current_).answer, took, false, now);
}

Outcome Session::TimedOut(Millis now) {
    if (!current_) return {};
    return Respond(false, kAnswerTimeLimit, true, now);
}

// An open question is dropped without being recorded.
void Session::Close(Millis now) {
    over_ = true;
    end_ = std::max(end_, now);
    current_.reset();
}

Outcome Session::Respond(bool right, Millis took, bool timed_out, Millis now) {
    const Item item = *current_;
    current_.reset();
    end_ = std::max(end_, now);
    if (item.phase == Phase::Typing) {
        RespondToTyping(right, took, now);
        return {right, false, Grade::Again, {now, right, took}};
    }
    if (item.phase == Phase::Placement) {
        // The placement measures: its errors are left to the new facts.
        const Outcome outcome = Graded(item, right, took, timed_out, now);
        // The last placement answer must be in history_ before BeginPractice reads it to plan the
        // session.
        placement_.pop_back();
        if (placement_.empty()) BeginPractice(now);
        return outcome;
    }
    asked_at_[At(item.fact)] = slot_;
    last_fact_ = item.fact;
    // Answers copied from the screen count here too, as they take up the pupil's time;
    // MayBeginNewFact weighs the two counts.
    ++(IsNew(item.fact) ? new_asked_ : known_asked_);
    Outcome outcome{right, false, Grade::Again, {now, right, took}};
    if (item.show) {
        // Typed from the screen, not recalled: no grade.
        AfterCopy(item);
    } else {
        outcome = Graded(item, right, took, timed_out, now);
        if (outcome.right)
            AfterRight(item);
        else
            AfterError(item);
    }
    // The answer shown after an error belongs to that question: it takes
    // no place of its own, and the returns of other new facts keep theirs.
    if (!(item.show && item.phase == Phase::Repair)) ++slot_;
    return outcome;
}

void Session::RespondToTyping(bool right, Millis took, Millis now) {
    // Times of wrong numbers are left out. If all were wrong, the threshold rests on the teacher's
    // setting or the default.
    if (right) typing_times_.push_back(took);
    typing_.pop_back();
    if (!typing_.empty()) return;
    std::optional<Millis> typing;
    if (!typing_times_.empty()) {
        // The median (the later of two middle ones): one slip of the
        // finger does not move it.
        std::sort(typing_times_.begin(), typing_times_.end());
        typing = typing_times_[typing_times_.size() / 2];
    }
    threshold_ = FluencyThreshold(typing, teacher_threshold_);
    if (NoHistory(history_))
        BeginPlacement();
    else
        BeginPractice(now);
}

// Adds to the history and the card together, so that later choices, which read one or the other,
// agree. A time-out is Again whatever the threshold.
Outcome Session::Graded(const Item& item, bool right, Millis took, bool timed_out, Millis now) {
    const Grade grade = timed_out ? Grade::Again : GradeOf(right, took, threshold_);
    const practice::Answer answer{now, right && !timed_out, took};
    history_[At(item.fact)].push_back(answer);
    cards_[At(item.fact)] = Reviewed(cards_[At(item.fact)], now, grade, parameters_);
    return {answer.right, true, grade, answer};
}

void Session::AfterCopy(const Item& item) {
    if (item.phase == Phase::New) {
        // slot_ is still the question that showed the fact: shown at 10, it returns at 12, 15, 20
        // and 29. MayBeginNewFact has made sure that those places are free.
        for (const int step : kReturns) pending_.push_back({item.fact, Phase::New, false, slot_ + step, true});
        returns_left_[At(item.fact)] = static_cast<int>(std::size(kReturns));
        return;
    }
    // After an error: slot_ is the question after the one answered wrong.
    if (IsNew(item.fact) && returns_left_[At(item.fact)] > 0) {
        // Each step counts from the place actually given to the one before. After an error at 12
        // the returns are 15, 20 and 29; if 15 is taken they become 16, 21 and 30, unless those
        // are taken too.
        int slot = slot_ - 1;
        for (const int step : kReturnsAfterError) {
            slot = FreeSlotFrom(slot + step);
            pending_.push_back({item.fact, Phase::New, false, slot, true});
        }
        returns_left_[At(item.fact)] = static_cast<int>(std::size(kReturnsAfterError));
    } else {
        // An error at 12 makes the repair ready from 15 on; it reserves no place and may come
        // later. A new fact that fails its check also ends up here.
        pending_.push_back({item.fact, Phase::Repair, false, slot_ - 1 + kRepairAfter, false});
    }
}

void Session::AfterError(const Item& item) {
    if (++errors_[At(item.fact)] >= kErrorsStoppingNewFacts) new_stopped_ = true;
    if (IsNew(item.fact)) new_errors_ = true;
    // The old places go first, since AfterCopy schedules the fact afresh; otherwise it would come
    // back on both plans.
    std::erase_if(pending_, [&item](const Item& other) { return other.fact == item.fact; });
    copy_ = Item{item.fact, Phase::Repair, true};
}

void Session::AfterRight(const Item& item) {
    // Repairs, checks and known facts need nothing more after a right answer; only a planned
    // return moves a new fact on.
    if (item.phase != Phase::New || !item.exact) return;
    if (--returns_left_[At(item.fact)] == 0)
        pending_.push_back({item.fact, Phase::Check, false, slot_ + kCheckAfter, false});
}

void Session::BeginPlacement() {
    placed_ = true;
    // Each pair is asked in one of its two orders, drawn at random: 9 + 8 + … + 1 = 45 questions
    // instead of 81. The mirror is judged by the same answer.
    for (int a = 1; a <= 9; ++a)
        for (int b = a; b <= 9; ++b) placement_.push_back(draw_() % 2 == 0 ? Fact{a, b} : Fact{b, a});
    for (std::size_t i = placement_.size() - 1; i > 0; --i) std::swap(placement_[i], placement_[draw_() % (i + 1)]);
}

void Session::BeginPractice(Millis now) {
    // The grades depend on the threshold, which typing has just set, so the cards are rebuilt from
    // the answers before anything is chosen by them.
    for (int fact = 0; fact < kFacts; ++fact) cards_[At(fact)] = Replay(history_[At(fact)], threshold_, parameters_);
    known_per_new_ = ShareRight(history_) < kWeakShareRight ? 9 : 4;
    planned_new_ = NewFactCandidates(history_, threshold_, now, order_, parameters_);
    if (planned_new_.size() > At(new_count_)) planned_new_.resize(At(new_count_));
    // Facts planned as new are kept out, so that none is asked as due before it is taught.
    for (const int fact : DueFacts(cards_, now, parameters_))
        if (!Contains(planned_new_, fact)) due_.push_back(fact);
    warm_up_ = WarmUpFacts(history_, cards_, threshold_, now, placed_ ? 3 : 5, order_, parameters_);
}

// The order is the priority: the copy must directly follow its error, and returns with a fixed
// place go before repairs and checks, which can wait. Only when none of these is ready do the
// warm-up, a new fact and then a known one get their turn.
Session::Item Session::Pick(Millis now) {
    if (copy_) {
        const Item copy = *copy_;
        copy_.reset();
        return copy;
    }
    if (auto item = TakePending(true, Phase::New)) return *item;
    if (auto item = TakePending(false, Phase::Repair)) return *item;
    if (auto item = TakePending(false, Phase::Check)) return *item;
    if (!warm_up_.empty()) {
        const int fact = warm_up_.front();
        warm_up_.erase(warm_up_.begin());
        return {fact, Phase::WarmUp};
    }
    if (MayBeginNewFact(now)) return BeginNewFact();
    return KnownFact(now);
}

std::optional<Session::Item> Session::TakePending(bool exact, Phase phase) {
    auto best = pending_.end();
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
        // Items not yet ready stay in the list, and so does the fact just asked, which would
        // otherwise come twice running; it is taken at a later question.
        if (it->exact != exact || it->phase != phase || it->slot > slot_ || it->fact == last_fact_) continue;
        if (best == pending_.end() || it->slot < best->slot) best = it;
    }
    if (best == pending_.end()) return std::nullopt;
    const Item item = *best;
    pending_.erase(best);
    return item;
}

bool Session::MayBeginNewFact(Millis now) const {
    if (new_stopped_ || planned_new_.empty() || now - start_ >= kLastNewFactAt) return false;
    // The questions today's new facts have taken and will take: the next
    // one begins once the known ones are `known_per_new_` times as many.
    const auto scheduled = std::count_if(pending_.begin(), pending_.end(),
                                         [this](const Item& item) { return IsNew(item.fact); });
    // A fact just shown counts as 1 asked and 4 scheduled, so at 4 known per new the next waits
    // for 20 known questions, at 9 for 45. With nothing asked yet, 0 > 0 is false and the first
    // new fact may begin.
    if ((new_asked_ + static_cast<int>(scheduled)) * known_per_new_ > known_asked_) return false;
    // All four returns need free places, because AfterCopy does not shift them for a new fact.
    return std::none_of(std::begin(kReturns), std::end(kReturns), [this](int step) { return Reserved(slot_ + step); });
}

Session::Item Session::BeginNewFact() {
    const int fact = planned_new_.front();
    planned_new_.erase(planned_new_.begin());
    // Entered before the question is shown, so that IsNew already holds when its answer is
    // counted.
    new_today_.push_back(fact);
    return {fact, Phase::New, true};
}

Session::Item Session::KnownFact(Millis now) {
    // Leaves out facts that have a plan of their own; asking one here would upset the spacing of
    // its returns.
    const auto free = [this](int fact) {
        return fact != last_fact_ && !IsNew(fact) && !Contains(planned_new_, fact) && !Pending(fact);
    };
    const auto due = std::find_if(due_.begin(), due_.end(), free);
    // A due fact is asked once from this list; those passed over as not free stay for a later
    // turn.
    if (due != due_.end()) {
        const int fact = *due;
        due_.erase(due);
        return {fact, Phase::Due};
    }
    // The known facts least lately asked, then the others.
    int best = -1;
    std::pair<bool, int> best_key;
    for (const int fact : order_) {
        if (!free(fact)) continue;
        // False sorts before true, so known facts lead, then the lowest slot last asked. The
        // strict comparison below leaves ties to the shuffled order.
        const std::pair<bool, int> key{EvidenceOf(history_, fact, threshold_, now, parameters_) != Evidence::Known,
                                       asked_at_[At(fact)]};
        if (best < 0 || key < best_key) {
            best = fact;
            best_key = key;
        }
    }
    // Every other fact waiting for its place: any but the latest.
    if (best < 0) best = last_fact_ == order_[0] ? order_[1] : order_[0];
    return {best, Phase::Review};
}

bool Session::Reserved(int slot) const {
    // Repairs and checks hold no place, so only exact items block one.
    return std::any_of(pending_.begin(), pending_.end(), [slot](const Item& item) { return item.exact && item.slot == slot; });
}

int Session::FreeSlotFrom(int slot) const {
    while (Reserved(slot)) ++slot;
    return slot;
}

bool Session::IsNew(int fact) const { return Contains(new_today_, fact); }

bool Session::Pending(int fact) const {
    return (copy_ && copy_->fact == fact) ||
           std::any_of(pending_.begin(), pending_.end(), [fact](const Item& item) { return item.fact == fact; });
}

Question Session::Show(const Item& item) const {
    // In the typing phase item.fact holds the number to type, not the index of a fact, so it must
    // not reach FactAt.
    if (item.phase == Phase::Typing) return {Phase::Typing, {}, item.fact, true};
    return {item.phase, FactAt(item.fact), FactAt(item.fact).Product(), item.show};
}

Summary Session::Result() const {
    Summary summary;
    summary.threshold = threshold_;
    for (int fact = 0; fact < kFacts; ++fact) {
        const auto& answers = history_[At(fact)];
        // Both standings use the final threshold, one just before the start and one at the end, so
        // a changed threshold alone does not make a fact learnt.
        const Standing before = StandingOf(answers, threshold_, start_ - 1, parameters_);
        summary.picture[At(fact)] = StandingOf(answers, threshold_, end_, parameters_);
        if (!Firm(before) && Firm(summary.picture[At(fact)])) summary.learnt.push_back(FactAt(fact));
    }
    summary.new_facts = static_cast<int>(new_today_.size());
    summary.outcome = new_today_.empty() ? NewFactsOutcome::NoneAsked
                      : new_errors_      ? NewFactsOutcome::WithErrors
                                         : NewFactsOutcome::WithoutError;
    // Steps from the count planned for this session, even if fewer new facts were begun.
    summary.next_new_facts = NextNewFactCount(new_count_, summary.outcome);
    return summary;
}

}  // namespace practice
