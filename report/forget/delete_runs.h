// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Erasing runs, and practice sessions, from the journals.

#include <QString>

#include <optional>
#include <vector>

#include "report/sources/source.h"

namespace report {

// What one journal deleted, as it says.
struct Erased {
    qint64 runs = 0;
    qint64 sessions = 0;  // practice sessions
};

// Deletes these runs and practice sessions with their answers from every
// source that holds them, one statement per table, in one transaction per
// source, leaving nothing of them readable in an SQLite file; a journal
// without the practice tables loses its runs alone.
// `deleted` receives, for each source in turn that the deleting is done in,
// what it deleted; on a failure, those before the failing one.  When another connection keeps an SQLite file's
// write-ahead log from being emptied within a few seconds, every journal is
// still erased and the error names the first such file: its old rows stay
// there until that connection closes.
std::optional<SourceError> DeleteRuns(const std::vector<Source>& sources, const std::vector<QString>& runIds,
                                      const std::vector<QString>& sessionIds, std::vector<Erased>* deleted);

}  // namespace report
