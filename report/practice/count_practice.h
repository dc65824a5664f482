// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One pupil's practice counted from his answers, the test's and the
// practice's alike: the standing of each fact at the end of the dates, the
// trend by week, the time practised, the flags and what the later tests
// show.  Plain counting: the journals' reading is in read_practice.*.

#include <QDate>

#include <cstdint>
#include <vector>

#include "practice/card.h"
#include "report/practice/practice_summary.h"

namespace report {

// One practice session: when it began and ended by the pupil's clock.
struct PracticeSitting {
    std::int64_t startUtcMs = 0;
    // Its end, or its last answer when it never ended (the program was cut
    // off); its start when it holds no answer.
    std::int64_t endUtcMs = 0;
    int offsetMinutes = 0;  // the computer's offset from UTC at its start

    practice::Millis StartLocal() const { return startUtcMs + std::int64_t(offsetMinutes) * 60000; }
    practice::Millis EndLocal() const { return endUtcMs + std::int64_t(offsetMinutes) * 60000; }
};

// One answer of a pupil to a fact of the table: a test's (its time that of
// the run's listing) or the practice's typed from memory (an answer copied
// from the screen is no recall and is never given).
struct PupilAnswer {
    std::int64_t utcMs = 0;
    int offsetMinutes = 0;
    int fact = 0;  // practice::IndexOf
    bool right = false;
    std::int64_t ms = -1;  // from the question's showing to the answer; -1: not kept
    bool practice = false;

    practice::Millis Local() const { return utcMs + std::int64_t(offsetMinutes) * 60000; }
};

// The end of the dates and the weeks the counting is of.
// The local midnight that begins a day, as local milliseconds; the local
// day of such a moment.
practice::Millis LocalMidnight(const QDate& day);
QDate LocalDayOf(practice::Millis local);

struct PracticeDates {
    practice::Millis threshold = 0;      // the fluency threshold
    practice::Millis end = 0;            // the local moment the standings are of; later answers do not count
    QDate thisWeek;                      // the Monday of the week ClassSummary::thisWeek names
    practice::Millis since = INT64_MIN;  // the comparison reads the tests from this local moment
};

// This many latest sessions in a row without a fact newly fluent flag the pupil.
inline constexpr int kSessionsWithoutNewFluent = 3;

// The pupil's practice from his answers and sessions, in any order (both
// are sorted here); the pupil's share of the class's comparison is added
// to `comparison`.
PupilPractice CountPupilPractice(std::vector<PupilAnswer>& answers, std::vector<PracticeSitting>& sittings,
                                 const PracticeDates& dates, PracticeComparison& comparison);

}  // namespace report
