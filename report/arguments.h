// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command line of school-quiz-report.

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "report/sources/journals.h"
#include "report/sources/runs.h"

namespace report {

struct Options {
    std::vector<Source> sources;  // none given: the journal the settings name
    Filter filter;
    std::vector<QString> rosters;  // class lists (--roster); none given: the one the settings name, if any
    QString output;                // null or "-": standard output
    bool csv = false;
    bool csvRuns = false;      // with csv: one line per attempt rather than per answer
    bool csvPractice = false;  // with csv: one line per practising pupil and fact
    bool fold = false;         // the page draws a × b and b × a as one fact
    bool open = false;
    QString forget;  // "FIRST SURNAME" to erase; null: no erasing
    bool yes = false;
    bool help = false;

    bool ToStandardOutput() const { return output.isNull() || output == u"-"; }
};

struct Parsed {
    std::optional<Options> options;
    QString error;  // when options is empty: what was wrong, one line
    // The error is of dates that make no span of days (a day the calendar
    // lacks, --since after --until): the command itself was right.
    bool noSpan = false;
};

// The arguments after the program's name.
Parsed ParseArguments(const QStringList& arguments);

// Printed with --help, and after a bad argument.
QString Usage();

}  // namespace report
