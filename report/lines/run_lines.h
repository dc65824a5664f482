// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The runs file's lines, read one at a time from every journal.

#include <QString>

#include <memory>
#include <optional>
#include <vector>

#include "report/sources/source.h"
#include "report/sources/survey.h"

namespace report {

// The runs the filter selects, without their answers, one at a time as
// they are read: by time, then identifier.  A run found again in a later
// source is taken from the first; a journal copies a run as it is, so the
// copies meet, with the same time and identifier, as the sources are read
// side by side.  Nothing is kept but the run read ahead from each source:
// what it costs does not grow with the runs.
class RunLines {
public:
    RunLines();
    ~RunLines();
    RunLines(const RunLines&) = delete;
    RunLines& operator=(const RunLines&) = delete;

    // Opens every source and starts reading; a journal that cannot be read
    // fails here.  With a survey of the same runs (may be null), of a run
    // whose copies differ only the first journal's is read, and the damaged
    // runs are those the survey found.
    std::optional<SourceError> Open(const std::vector<Source>& sources, const Filter& filter,
                                    const RunSurvey* survey = nullptr);
    // Moves to the next run: false at the end, or when a journal failed on
    // the way (Failure()).
    bool Next();
    // The current run, with its right answers and grade; no answers.
    const Run& CurrentRun() const;
    // Whether it holds values the program never writes (DamagedRun), and
    // the journal it was read from (Source::Name()).
    bool CurrentDamaged() const;
    const QString& CurrentJournal() const;
    const std::optional<SourceError>& Failure() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace report
