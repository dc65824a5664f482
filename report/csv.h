// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The spreadsheet file: one line per run and question, for the school's
// electronic register.  UTF-8 with a byte-order mark, the semicolon as
// separator and CR LF line ends, so that LibreOffice Calc and Excel under
// Russian regional settings open it without an import dialog.

#include <QIODevice>

#include "report/journals.h"

namespace report {

// Writes each line as it is read.  False when the device refused to take
// the text, or a journal failed on the way (lines.Failure() says why).
bool WriteCsv(AnswerLines& lines, QIODevice& out);

}  // namespace report
