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
#include <QStringView>

#include <cstdint>
#include <vector>

#include "report/counting/summary.h"
#include "report/sources/journals.h"
#include "roster/matching.h"

namespace reporttest {

// An answer as the row-by-row reader keeps it: the run it is of and where
// its typed text lies in Runs::typedTexts, beside what the report reads.
struct RowAnswer {
    std::uint32_t run = 0;  // index into Runs::runs
    int questionNo = 0;
    int factor1 = 0;
    int factor2 = 0;
    int product = 0;
    bool wrong = false;
    std::uint32_t textBegin = 0;
    std::uint32_t textSize = 0;

    report::Answer AsRead() const { return {questionNo, factor1, factor2, product, wrong}; }
};

// A run as the row-by-row reader keeps it: its answers in Runs::answers,
// in question order.
struct RowRun : report::Run {
    std::uint32_t answersBegin = 0;
    std::uint32_t answersCount = 0;
};

// Every run read, each once, with its twenty answers.
struct Runs {
    std::vector<RowRun> runs;  // by time, earliest first
    std::vector<RowAnswer> answers;
    QString typedTexts;

    QStringView TypedText(const RowAnswer& a) const { return QStringView(typedTexts).mid(a.textBegin, a.textSize); }
};

// Whether the filter selects the run, its local day included.
bool Selects(const report::Filter& filter, const report::Run& run);

// The run as the page draws it.
report::RunMark MarkOf(const report::Run& run);

// Text for an HTML text node or a quoted attribute value, as the page
// escapes it (report::AppendHtmlEscaped()).
QString HtmlEscaped(const QString& text);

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
bool ReadRowByRow(const std::vector<report::Source>& sources, const report::Filter& filter, Runs& out, QString* problem,
                  std::vector<report::DamagedRun>* damaged = nullptr);

// The summary of these runs, counted one by one through the report's own
// merging of spellings (report::Counter); the runs of one time in the order
// given.
report::Summary Summarise(const Runs& runs, const report::RosterIndex* list = nullptr, const report::Filter& filter = {});

// Everything a summary holds, one line per pupil, class and group of
// spellings: two summaries are the same when these texts are.
QString Described(const report::Summary& summary);

// A page without the minute it says it was made at.
QByteArray Undated(QByteArray page);

// Whether two files are the same, byte for byte; else where they part,
// shown with what is around it.
testing::AssertionResult Same(const QByteArray& written, const QByteArray& expected);

}  // namespace reporttest
