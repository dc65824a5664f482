// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/practice/count_practice.h"

#include <QDateTime>

#include <algorithm>
#include <array>
#include <set>
#include <span>

#include "practice/facts.h"
#include "practice/grading.h"
#include "practice/standing.h"

namespace report {

namespace {

using practice::Millis;
using practice::Standing;

// Each fact's answers by time, as the scheduler reads them, and which of
// them are the practice's.
struct FactHistory {
    std::vector<practice::Answer> answers;
    std::vector<const PupilAnswer*> from;
};
using Histories = std::array<FactHistory, practice::kFacts>;

bool Known(Standing standing) { return standing == Standing::Fluent || standing == Standing::Retained; }

Standing At(const FactHistory& fact, Millis threshold, Millis moment) {
    return practice::StandingOf(fact.answers, threshold, moment);
}

QDate MondayOf(const QDate& day) { return day.addDays(1 - day.dayOfWeek()); }

Histories HistoriesOf(const std::vector<PupilAnswer>& answers, const PracticeDates& dates) {
    Histories histories;
    for (const PupilAnswer& answer : answers) {
        if (answer.Local() > dates.end) continue;
        FactHistory& fact = histories[std::size_t(answer.fact)];
        fact.answers.push_back({answer.Local(), answer.right, answer.ms >= 0 ? answer.ms : practice::kTimeNotKept});
        fact.from.push_back(&answer);
    }
    return histories;
}

// The answers, right, median time and last practice of one fact: of the
// practice's answers alone.  Of an even number of times the median is the
// mean of the middle two, rounded down.
PracticeFact FactOf(const FactHistory& history, Standing standing) {
    PracticeFact fact;
    fact.standing = standing;
    std::vector<std::int64_t> times;
    const PupilAnswer* last = nullptr;
    for (const PupilAnswer* answer : history.from) {
        if (!answer->practice) continue;
        ++fact.answers;
        if (answer->right) ++fact.right;
        if (answer->ms >= 0) times.push_back(answer->ms);
        last = answer;
    }
    if (!times.empty()) {
        std::sort(times.begin(), times.end());
        const std::size_t middle = times.size() / 2;
        fact.medianMs = times.size() % 2 ? times[middle] : (times[middle - 1] + times[middle]) / 2;
    }
    if (last) fact.lastPractised = QDateTime::fromMSecsSinceEpoch(last->utcMs, Qt::OffsetFromUTC, last->offsetMinutes * 60);
    return fact;
}

// The facts fluent and retained at the end of each week from the first
// practised to that of the end of the dates.
std::vector<PracticeWeek> Trend(const Histories& histories, const std::vector<PracticeSitting>& sittings,
                                const PracticeDates& dates) {
    std::vector<PracticeWeek> trend;
    if (sittings.empty()) return trend;
    const QDate last = MondayOf(LocalDayOf(dates.end));
    for (QDate monday = MondayOf(LocalDayOf(sittings.front().StartLocal())); monday <= last; monday = monday.addDays(7)) {
        const Millis end = std::min(dates.end, LocalMidnight(monday.addDays(7)) - 1);
        PracticeWeek week{monday, 0, 0};
        for (const FactHistory& fact : histories) {
            if (fact.answers.empty()) continue;
            const Standing standing = At(fact, dates.threshold, end);
            week.fluent += standing == Standing::Fluent;
            week.retained += standing == Standing::Retained;
        }
        trend.push_back(week);
    }
    return trend;
}

// Whether a session made a fact fluent (or retained) that was not before.
bool BroughtNewFluent(const Histories& histories, const PracticeSitting& sitting, Millis threshold) {
    const Millis start = sitting.StartLocal(), end = std::max(sitting.EndLocal(), start);
    for (const FactHistory& fact : histories) {
        const bool answered = std::any_of(fact.from.begin(), fact.from.end(), [&](const PupilAnswer* a) {
            return a->practice && a->Local() >= start && a->Local() <= end;
        });
        if (answered && Known(At(fact, threshold, end)) && !Known(At(fact, threshold, start - 1))) return true;
    }
    return false;
}

// The time and days of the sessions begun in the week of `monday`.
void TimeOfWeek(const std::vector<PracticeSitting>& sittings, const QDate& monday, int& minutes, int& days) {
    const Millis from = LocalMidnight(monday), to = LocalMidnight(monday.addDays(7));
    Millis spent = 0;
    std::set<std::int64_t> met;
    for (const PracticeSitting& sitting : sittings) {
        if (sitting.StartLocal() < from || sitting.StartLocal() >= to) continue;
        spent += std::max<Millis>(0, sitting.EndLocal() - sitting.StartLocal());
        met.insert(practice::DayOf(sitting.StartLocal()));
    }
    minutes = int((spent + 30000) / 60000);
    days = int(met.size());
}

void Flag(PupilPractice& pupil, const Histories& histories, const std::vector<PracticeSitting>& sittings,
          const PracticeDates& dates) {
    int without = 0;
    for (auto it = sittings.rbegin(); it != sittings.rend() && !BroughtNewFluent(histories, *it, dates.threshold); ++it)
        ++without;
    if (without >= kSessionsWithoutNewFluent) pupil.flags.push_back({PracticeFlagKind::NoNewFluent, without, {}});
    // The practice's answers of this week and last, up to the end of the dates.
    const Millis from = LocalMidnight(dates.thisWeek.addDays(-7)), to = LocalMidnight(dates.thisWeek.addDays(7));
    std::int64_t given = 0, right = 0;
    for (const FactHistory& fact : histories)
        for (const PupilAnswer* answer : fact.from)
            if (answer->practice && answer->Local() >= from && answer->Local() < to) {
                ++given;
                right += answer->right;
            }
    if (given > 0 && right * 100 < kFewestRightPercent * given)
        pupil.flags.push_back({PracticeFlagKind::FewRight, int(right * 100 / given), {}});
    const Millis weekBegins = LocalMidnight(dates.thisWeek);
    const bool before = sittings.front().StartLocal() < weekBegins;
    const bool thisWeek = std::any_of(sittings.begin(), sittings.end(),
                                      [&](const PracticeSitting& s) { return s.StartLocal() >= weekBegins; });
    if (before && !thisWeek) pupil.flags.push_back({PracticeFlagKind::NoPracticeThisWeek, 0, {}});
    PracticeFlag slipping{PracticeFlagKind::Slipping, 0, {}};
    for (int f = 0; f < practice::kFacts; ++f)
        if (pupil.facts[std::size_t(f)].standing == Standing::Slipping) slipping.facts.push_back(practice::FactAt(f));
    slipping.count = int(slipping.facts.size());
    if (!slipping.facts.empty()) pupil.flags.push_back(std::move(slipping));
}

// The tests after the pupil's first session (from the start of the dates):
// each answer on a fact the pupil had practised (a practice answer before
// the test) counts as practised when the fact stood fluent or retained
// just before the test, and is left out when it did not; an answer on a
// fact never practised before the test counts as other.
void Compare(const Histories& histories, Millis firstSession, const PracticeDates& dates, PracticeComparison& comparison) {
    for (const FactHistory& fact : histories) {
        bool practised = false;
        for (std::size_t i = 0; i < fact.answers.size(); ++i) {
            const PupilAnswer& answer = *fact.from[i];
            if (answer.practice) {
                practised = true;
                continue;
            }
            const Millis at = fact.answers[i].at;
            if (at < firstSession || at < dates.since) continue;
            if (!practised) {
                ++comparison.otherAsked;
                comparison.otherRight += answer.right;
            } else if (Known(practice::StandingOf(std::span(fact.answers).first(i), dates.threshold, at))) {
                ++comparison.practisedAsked;
                comparison.practisedRight += answer.right;
            }
        }
    }
}

}  // namespace

PupilPractice CountPupilPractice(std::vector<PupilAnswer>& answers, std::vector<PracticeSitting>& sittings,
                                 const PracticeDates& dates, PracticeComparison& comparison) {
    std::stable_sort(answers.begin(), answers.end(),
                     [](const PupilAnswer& a, const PupilAnswer& b) { return a.Local() < b.Local(); });
    std::erase_if(sittings, [&](const PracticeSitting& s) { return s.StartLocal() > dates.end; });
    std::sort(sittings.begin(), sittings.end(),
              [](const PracticeSitting& a, const PracticeSitting& b) { return a.StartLocal() < b.StartLocal(); });
    PupilPractice pupil;
    pupil.sessions = int(sittings.size());
    const Histories histories = HistoriesOf(answers, dates);
    for (int f = 0; f < practice::kFacts; ++f) {
        const FactHistory& fact = histories[std::size_t(f)];
        const Standing standing = fact.answers.empty() ? Standing::NotStudied : At(fact, dates.threshold, dates.end);
        pupil.facts[std::size_t(f)] = FactOf(fact, standing);
        pupil.fluent += standing == Standing::Fluent;
        pupil.retained += standing == Standing::Retained;
    }
    pupil.trend = Trend(histories, sittings, dates);
    TimeOfWeek(sittings, dates.thisWeek, pupil.minutesThisWeek, pupil.daysThisWeek);
    TimeOfWeek(sittings, dates.thisWeek.addDays(-7), pupil.minutesLastWeek, pupil.daysLastWeek);
    if (sittings.empty()) return pupil;
    Flag(pupil, histories, sittings, dates);
    Compare(histories, sittings.front().StartLocal(), dates, comparison);
    return pupil;
}

Millis LocalMidnight(const QDate& day) {
    return (day.toJulianDay() - QDate(1970, 1, 1).toJulianDay()) * practice::kDayMillis;
}

QDate LocalDayOf(Millis local) { return QDate(1970, 1, 1).addDays(practice::DayOf(local)); }

}  // namespace report
