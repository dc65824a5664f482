// SPDX-License-Identifier: GPL-3.0-or-later

#include "practice/selection.h"

#include <algorithm>
#include <span>
#include <tuple>

#include "practice/grading.h"
#include "practice/standing.h"

namespace practice {

namespace {

// Sorts a pupil's facts into lists for a session. EvidenceOf judges one fact from its answers, or
// from its mirror's when it has none, and both NewFactCandidates and WarmUpFacts build on that
// verdict: the first drops the known facts, the second keeps them. DueFacts goes by the cards
// alone. The histories and cards must describe the same answers, since WarmUpFacts reads both.
std::span<const Answer> AnswersOf(const Histories& histories, int fact) {
    const auto& own = histories[static_cast<std::size_t>(fact)];
    if (!own.empty()) return own;
    return histories[static_cast<std::size_t>(IndexOf(Mirror(FactAt(fact))))];
}

int WrongCount(std::span<const Answer> answers) {
    return static_cast<int>(std::count_if(answers.begin(), answers.end(), [](const Answer& a) { return !a.right; }));
}

// The last wrong answer in the list wins, so the answers must be in time order; 0 when none is
// wrong.
Millis LatestWrong(std::span<const Answer> answers) {
    Millis latest = 0;
    for (const Answer& answer : answers)
        if (!answer.right) latest = answer.at;
    return latest;
}

// Needs at least one answer, since it reads the last; EvidenceOf returns Unseen before calling it
// with none.
bool KnownBy(std::span<const Answer> answers, Millis threshold, Millis now, const Parameters& parameters) {
    const Standing standing = StandingOf(answers, threshold, now, parameters);
    if (standing == Standing::Fluent || standing == Standing::Retained) return true;
    if (GradeOf(answers.back().right, answers.back().took, threshold) != Grade::Good) return false;
    // With fewer than three answers all of them count. Wrong then two quick rights does not pass
    // here; a third quick right pushes the error out of the window.
    const std::span<const Answer> latest = answers.last(std::min<std::size_t>(3, answers.size()));
    return WrongCount(latest) == 0;
}

}  // namespace

Evidence EvidenceOf(const Histories& histories, int fact, Millis threshold, Millis now, const Parameters& parameters) {
    const std::span<const Answer> answers = AnswersOf(histories, fact);
    if (answers.empty()) return Evidence::Unseen;
    if (KnownBy(answers, threshold, now, parameters)) return Evidence::Known;
    return WrongCount(answers) > 0 ? Evidence::Wrong : Evidence::Slow;
}

std::vector<int> NewFactCandidates(const Histories& histories, Millis threshold, Millis now,
                                   const std::array<int, kFacts>& order, const Parameters& parameters) {
    // (evidence, -wrong answers, -latest wrong, -latest time taken, place in the order)
    using Key = std::tuple<int, int, Millis, Millis, std::size_t>;
    std::vector<std::pair<Key, int>> keyed;
    for (std::size_t place = 0; place < order.size(); ++place) {
        const int fact = order[place];
        const Evidence evidence = EvidenceOf(histories, fact, threshold, now, parameters);
        if (evidence == Evidence::Known) continue;
        const std::span<const Answer> answers = AnswersOf(histories, fact);
        // An unseen fact has zeros in the middle of its key, so only its place in the order ranks
        // it.
        const Millis took = answers.empty() ? 0 : answers.back().took;
        // Negated values make the ascending sort put the greatest first: three errors (-3) come
        // before one (-1). The place is unique, so the order is settled before the fact number is
        // compared.
        const Key key{static_cast<int>(evidence), -WrongCount(answers), -LatestWrong(answers), -took, place};
        keyed.push_back({key, fact});
    }
    std::sort(keyed.begin(), keyed.end());
    std::vector<int> facts;
    for (const auto& [key, fact] : keyed) facts.push_back(fact);
    return facts;
}

std::vector<int> DueFacts(const Cards& cards, Millis now, const Parameters& parameters) {
    std::vector<int> facts;
    for (int fact = 0; fact < kFacts; ++fact) {
        const Card& card = cards[static_cast<std::size_t>(fact)];
        // Predicted recall decides whether a fact is due; the stored due moment only ranks those
        // chosen.
        if (card.reviews > 0 && card.RecallAt(parameters, now) < parameters.desired_retention) facts.push_back(fact);
    }
    std::stable_sort(facts.begin(), facts.end(), [&cards](int left, int right) {
        return cards[static_cast<std::size_t>(left)].due < cards[static_cast<std::size_t>(right)].due;
    });
    return facts;
}

std::vector<int> WarmUpFacts(const Histories& histories, const Cards& cards, Millis threshold, Millis now, std::size_t count,
                             const std::array<int, kFacts>& order, const Parameters& parameters) {
    std::vector<std::pair<double, int>> known;
    for (const int fact : order) {
        const Card& card = cards[static_cast<std::size_t>(fact)];
        // A fact without a card can still be known through its mirror. It counts as exactly at the
        // desired retention: enough to stay in, but behind those recalled better.
        const double recall = card.reviews > 0 ? card.RecallAt(parameters, now) : parameters.desired_retention;
        if (recall < parameters.desired_retention) continue;
        if (EvidenceOf(histories, fact, threshold, now, parameters) == Evidence::Known) known.push_back({-recall, fact});
    }
    // Only recall is compared, which leaves equals in the given order; comparing whole pairs would
    // rank them by fact number.
    std::stable_sort(known.begin(), known.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
    std::vector<int> facts;
    for (std::size_t i = 0; i < known.size() && i < count; ++i) facts.push_back(known[i].second);
    return facts;
}

double ShareRight(const Histories& histories) {
    int right = 0;
    int all = 0;
    for (const auto& answers : histories) {
        all += static_cast<int>(answers.size());
        right += static_cast<int>(answers.size()) - WrongCount(answers);
    }
    return all == 0 ? 1.0 : static_cast<double>(right) / all;
}

int NextNewFactCount(int count, NewFactsOutcome outcome) {
    if (outcome == NewFactsOutcome::WithoutError) ++count;
    if (outcome == NewFactsOutcome::WithErrors) --count;
    // Holds the count at its ends: 4 without an error stays 4, 2 with errors stays 2. NoneAsked
    // changes nothing unless the count came in out of range.
    return std::clamp(count, kFewestNewFacts, kMostNewFacts);
}

}  // namespace practice
