// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The spreadsheet files, for the school's electronic register: one line per
// run and question, or one line per run.  UTF-8 with a byte-order mark, the
// semicolon as separator and CR LF line ends, so that LibreOffice Calc and
// Excel under Russian regional settings open them without an import dialog.

#include <QIODevice>

#include "report/journals.h"
#include "roster/matching.h"

namespace report {

// Writes each line as it is read.  False when the device refused to take
// the text, or a journal failed on the way (lines.Failure() says why).
bool WriteCsv(AnswerLines& lines, QIODevice& out);

// One line per run: surname, first name, class, the local date (2026-09-01,
// which Calc takes for a date whatever its import settings) and time, the
// right answers of twenty, the grade and the run's identifier.  With a
// class list (`list` not null), a run of one of its pupils is named as the
// list names them, and one more column holds what the pupil typed where
// that is another spelling, or says that the run is of no pupil of the
// list (its typed names are in the columns then).  False as WriteCsv.
bool WriteRunsCsv(RunLines& runs, const RosterIndex* list, QIODevice& out);

}  // namespace report
