// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The answers file's lines, read one at a time from every journal.

#include <QString>
#include <QStringView>

#include <memory>
#include <optional>
#include <vector>

#include "report/sources/source.h"

namespace report {

// The answers of the runs the filter selects, one at a time as they are
// read, in the order of the spreadsheet file: the runs by time, each run's
// answers by question; a run found again in a later source is taken from
// the first.  Nothing but the current line and the runs' identifiers (with
// several sources) is kept.
class AnswerLines {
public:
    AnswerLines();
    ~AnswerLines();
    AnswerLines(const AnswerLines&) = delete;
    AnswerLines& operator=(const AnswerLines&) = delete;

    // Opens every source and starts reading; a journal that cannot be read
    // fails here.
    std::optional<SourceError> Open(const std::vector<Source>& sources, const Filter& filter);
    // Moves to the next line: false at the end, or when a journal failed
    // on the way (Failure()).
    bool Next();
    // The current line's run (without answers, with its right answers
    // and grade), the journal it was read from (Source::Name()), and answer.
    // Damaged runs come too: DamagedValues() tells them.
    const Run& CurrentRun() const;
    const QString& CurrentJournal() const;
    const Answer& CurrentAnswer() const;
    QStringView TypedText() const;
    // Whether the current line begins another run.
    bool NewRun() const;
    const std::optional<SourceError>& Failure() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace report
