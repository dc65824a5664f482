// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command line of school-quiz-report.

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "report/journals.h"
#include "report/model.h"

namespace report {

struct Options {
    std::vector<Source> sources;  // none given: the journal the settings name
    Filter filter;
    QString output;               // null or "-": standard output
    bool csv = false;
    bool open = false;
    QString forget;               // "FIRST SURNAME" to erase; null: no erasing
    bool yes = false;
    bool help = false;

    bool ToStandardOutput() const { return output.isNull() || output == u"-"; }
};

struct Parsed {
    std::optional<Options> options;
    QString error;  // when options is empty: what was wrong, one line
};

// The arguments after the program's name.
Parsed ParseArguments(const QStringList& arguments);

// Printed with --help, and after a bad argument.
QString Usage();

}  // namespace report
