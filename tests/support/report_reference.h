// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The report as it was made before the journals counted for it: every run
// and answer read row by row, filtered and counted one by one in the
// program, the spellings merged by the report's own rules (report::Counter).
// The tests hold the report's page and spreadsheet file against it.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include "report/counting/summary.h"
#include "report/sources/journals.h"
#include "roster/matching.h"

namespace reporttest {

// What the report writes for these command-line arguments (journals and
// choices), made the old way.  The page is dated as the report would date it
// at `made`; `problem` is set when a journal could not be read.
struct Reference {
    QByteArray page;
    QByteArray csv;
    QString problem;
};
Reference OldReport(const QStringList& arguments, const QDateTime& made);

// Every run of every journal read row by row, the first journal's where one
// comes twice, by time; the answers by run and question; false, with
// `problem` set, when a journal could not be read.  Damaged runs are left
// out, into `damaged` where given (by time).
bool ReadRowByRow(const std::vector<report::Source>& sources, const report::Filter& filter, report::Runs& out,
                  QString* problem, std::vector<report::DamagedRun>* damaged = nullptr);

// The summary of these runs, counted one by one through the report's own
// merging of spellings (report::Counter); the runs of one time in the order
// given.
report::Summary Summarise(const report::Runs& runs, const report::RosterIndex* list = nullptr,
                          const report::Filter& filter = {});

// Everything a summary holds, one line per pupil, class and group of
// spellings: two summaries are the same when these texts are.
QString Described(const report::Summary& summary);

// A page without the minute it says it was made at.
QByteArray Undated(QByteArray page);

// Whether two files are the same, byte for byte; else where they part,
// shown with what is around it.
testing::AssertionResult Same(const QByteArray& written, const QByteArray& expected);

}  // namespace reporttest
