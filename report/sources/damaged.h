// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Damaged runs: values the program could not have written, shown apart and
// never counted.

#include "report/sources/source.h"

#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace report {

class Connection;
struct Where;

// The test of a run r, and of one of its answers a, that the program could
// not have written them: true when damaged (NULL where a value is missing,
// which is not damaged).
extern const QString kDamagedRun;
extern const QString kDamagedAnswer;

// The source's damaged runs (usually none) left out of what `where`
// selects, their identifiers in a table of the connection's own,
// report_damaged; `ids` (may be null) receives them.
std::optional<SourceError> LeaveOutDamaged(const Connection& connection, Where& where, QSet<QString>* ids = nullptr);

// The damaged runs among those `chosen` selects, whose identifiers
// LeaveOutDamaged() put into report_damaged, added to `out`.
std::optional<SourceError> ReadDamagedRuns(const Connection& connection, const Source& source, const Where& chosen,
                                           const Filter& filter, std::vector<DamagedRun>& out);

// The damaged runs by time; a run once, from the first journal that holds
// it damaged (the sort keeps the journals' order for one run).
void SortDamaged(std::vector<DamagedRun>& runs);

}  // namespace report
