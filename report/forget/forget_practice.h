// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pupils' practice sessions that erasing a pupil takes with his runs:
// found in each journal by the names as typed, as the runs are.

#include <functional>
#include <optional>

#include "report/sources/source.h"
#include "report/sources/survey.h"

namespace report {

class Connection;

// Whether the journal keeps the practice tables at all (a journal made
// before the practice keeps none), whatever the account may do with them.
std::optional<SourceError> PracticeKept(const Connection& connection, const Source& source, bool* kept);

// Every practice session of one source, its identifier and names in a
// NamedRun, one at a time as they are read; none from a journal without
// the practice tables.
std::optional<SourceError> ReadNamedSessions(const Source& source, const std::function<void(const NamedRun&)>& take);

}  // namespace report
