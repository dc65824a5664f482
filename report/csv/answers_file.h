// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The spreadsheet files, for the school's electronic register: one line per
// run and question, or one line per run.  UTF-8 with a byte-order mark, the
// semicolon as separator and CR LF line ends, so that LibreOffice Calc and
// Excel under Russian regional settings open them without an import dialog.

#include <QHash>
#include <QIODevice>
#include <QString>

#include <vector>

#include "report/sources/journals.h"
#include "roster/matching.h"

namespace report {

// Writes each line as it is read.  False when the device refused to take
// the text, or a journal failed on the way (lines.Failure() says why).
// With a survey of the same runs (may be null: one journal), a last column
// notes a run whose copies in several journals differ.
// Damaged runs (DamagedRun) follow apart at the end, one line each by
// time, without grade or answers, noted as damaged with their journal.
bool WriteCsv(AnswerLines& lines, const RunSurvey* survey, QIODevice& out);

// How the runs file names each spelling: as the page shows its pupil and
// class (the class list's names, or the merged spelling without a list),
// found by the page's own counting (report::Counter) run over the
// spellings alone, each weighed by its runs.  Kept per spelling, never per
// run.
class SheetNames {
public:
    SheetNames(const RunSurvey& survey, const Filter& filter, const RosterIndex* list);
    ~SheetNames();
    SheetNames(const SheetNames&) = delete;
    SheetNames& operator=(const SheetNames&) = delete;

    struct Shown {
        QString className, surname, firstName;
        bool unlisted = false;  // with a class list: the run is of no pupil of it
    };
    // The names of a spelling as typed; null for one the survey did not see.
    const Shown* Of(const QString& className, const QString& surname, const QString& firstName) const;
    const RunSurvey& Survey() const { return survey_; }

private:
    const RunSurvey& survey_;
    std::vector<Shown> shown_;  // per spelling of the survey
    QHash<QString, std::size_t> index_;
};

// One line per run: surname, first name and class as the page shows them,
// the local date (2026-09-01, which Calc takes for a date whatever its
// import settings) and time, the right answers of twenty, the grade and
// the run's identifier; then the surname, first name and class as typed,
// each where it is another spelling than the one shown, and a note: that
// the run is of no pupil of the class list, that the journals hold copies
// of it that differ.  The damaged runs follow apart, as WriteCsv writes
// them.  False as WriteCsv.
bool WriteRunsCsv(RunLines& runs, const SheetNames& names, QIODevice& out);

struct Summary;

// One line per practising pupil and fact (all 81, by practice::IndexOf):
// surname, first name and class as the page names them, the fact
// («7 × 8»), its standing in the teacher's word («твёрдо»), the practice's
// answers typed from memory, the right ones, their median time in
// milliseconds and the last practice's local date and time
// (2026-09-01T08:15:30); the classes and pupils in the page's order.
// False when the device refused the text.
bool WritePracticeCsv(const Summary& summary, QIODevice& out);

}  // namespace report
