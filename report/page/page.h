// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The page: one self-contained HTML file (style and pictures inline, no
// script, nothing fetched), in Russian, laid out to print on A4.

#include <QDateTime>
#include <QIODevice>
#include <QString>

#include "report/counting/summary.h"
#include "report/sources/journals.h"
#include "report/sources/runs.h"

namespace report {

// What the page says it was made from, and how it draws the table.
struct PageOptions {
    std::vector<Source> sources;  // the journals read, named on the page by Source::Name()
    bool fold = false;            // a × b and b × a drawn as one fact, the upper triangle
    JournalTroubles troubles;     // runs in copies that differ, damaged runs
};

// `made` is the time the page says it was made; `filter` the choice of runs
// it states and, when it is empty, says so.
QString Page(const Summary& summary, const Filter& filter, const QDateTime& made, const PageOptions& options = {});
// The same page written in pieces as it is made; false when `out` refused one.
bool WritePage(const Summary& summary, const Filter& filter, const QDateTime& made, QIODevice& out,
               const PageOptions& options = {});

// A school's or district's server holds more classes than one page a
// browser opens: past this many, the report writes an overview and each
// class's own page beside it.
inline constexpr std::size_t kFewClasses = 4;

// The name of the class's own page in the folder (as the overview links
// it): its name made safe for a file, numbered to keep it apart.
QString ClassPageName(const ClassSummary& klass, std::size_t number);
// The overview: one line a class (pupils, attempts, share right, how many
// need help), each linked to its page (`pages`, one a class, in order).
bool WriteOverview(const Summary& summary, const Filter& filter, const QDateTime& made, const std::vector<QString>& pages,
                   QIODevice& out, const PageOptions& options = {});
// One class's own page, linked back to the overview (`overview`, its name
// in the folder).
bool WriteClassPage(const Summary& summary, std::size_t klass, const Filter& filter, const QDateTime& made,
                    const QString& overview, QIODevice& out, const PageOptions& options = {});

// The page shown instead when a journal cannot be read: which one, why,
// and what a teacher can do about it.
QString FailurePage(const SourceError& failure, const QDateTime& made);

// The share of wrong answers as the page writes it, in whole percent.
int SharePercent(const PairCount& count);

}  // namespace report
