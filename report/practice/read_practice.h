// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pupils' practice read from the journals into the page's counter: the
// sessions the filter selects, one journal after another, then the
// practising pupils' answers (the test's and the practice's) read and
// counted a batch of pupils at a time (PracticeEngine::batchSpellings), so
// that only a batch's answers are ever held.

#include <QSet>
#include <QString>

#include <optional>
#include <vector>

#include "practice/card.h"
#include "report/counting/summary.h"
#include "report/sources/source.h"

namespace report {

class Connection;

class PracticeReader {
public:
    // `threshold`: the fluency threshold the standings are graded against.
    PracticeReader(const Filter& filter, practice::Millis threshold);

    // The practice sessions of one journal that the filter selects (its
    // class and pupil; begun by the end of the dates), read after the
    // journal's runs were counted.  A session found in several journals
    // counts once; a journal kept before the practice holds none.
    std::optional<SourceError> ReadSessions(const Connection& connection, const Source& source, Counter& counter);
    // Each practising pupil's answers from every journal, by every spelling
    // of the pupil, counted pupil by pupil into the counter.
    std::optional<SourceError> CountPupils(const std::vector<Source>& sources, Counter& counter);

private:
    PracticeDates DatesOf(const Counter& counter, const std::vector<Counter::Practising>& pupils) const;

    Filter filter_;
    practice::Millis threshold_;
    practice::Millis end_;  // the local moment the dates end
    QSet<QString> sessions_;
    std::vector<bool> withPractice_;  // per journal read: it holds the practice tables
};

}  // namespace report
