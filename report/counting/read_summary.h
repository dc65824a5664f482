// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The page's counts of one or more journals, counted by the journals.

#include <cstdint>
#include <optional>
#include <vector>

#include "report/counting/summary.h"
#include "report/sources/source.h"

namespace report {

// What the page shows of the runs the filter selects, counted by the
// journals themselves: only counts and the runs' times and grades are read,
// never the answers.  A run found in several sources counts once.  With a
// class list (`list`, may be null) the runs are matched to its pupils.
// Damaged runs (DamagedRun) count nowhere; `damaged` (may be null)
// receives those the filter selects, by time, a run once.
// The practice of the pupils the filter selects is counted with the
// teacher's fluency threshold (journal::Settings::practiceThresholdMs;
// none: the default), the pupils' typing being unknown here.
std::optional<SourceError> ReadSummary(const std::vector<Source>& sources, const Filter& filter, Summary& out,
                                       const RosterIndex* list = nullptr, std::vector<DamagedRun>* damaged = nullptr,
                                       std::optional<std::int64_t> practiceThresholdMs = std::nullopt);

}  // namespace report
