// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Erasing runs from the journals.

#include <QString>

#include <optional>
#include <vector>

#include "report/sources/source.h"

namespace report {

// Deletes these runs and their answers from every source that holds them,
// one statement per table, leaving nothing of them readable in an SQLite
// file.
// `deleted` receives, for each source in turn that the deleting is done in,
// the number of runs it deleted, as it says; on a failure, those before
// the failing one.  When another connection keeps an SQLite file's
// write-ahead log from being emptied within a few seconds, every journal is
// still erased and the error names the first such file: its old rows stay
// there until that connection closes.
std::optional<SourceError> DeleteRuns(const std::vector<Source>& sources, const std::vector<QString>& runIds,
                                      std::vector<qint64>* deleted);

}  // namespace report
