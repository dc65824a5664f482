#pragma once
// Reading the runs out of one or more journals (SQLite files and school
// servers) and merging them, each run once by its identifier; erasing a
// pupil's runs from them.

#include <QString>

#include <optional>
#include <vector>

#include "model.h"

namespace report {

struct Source {
    enum class Kind { SqliteFile, Server };
    Kind kind = Kind::SqliteFile;
    QString location;  // the file, or the libpq connection string

    // How an error line names this journal: the file, or the server by its
    // host and database; never the connection string (it may hold a password).
    QString Name() const;
};

// One line for standard error, naming the journal and the cause.
struct SourceError {
    QString line;
};

enum class Detail {
    RunsOnly,            // no answers
    Answers,             // the answers without the typed texts: the page
    AnswersWithTexts,    // everything: the spreadsheet file
};

// Reads the runs the filter selects from every source, in the order given;
// a run found again in a later source is taken from the first.
std::optional<SourceError> ReadRuns(const std::vector<Source>& sources, const Filter& filter, Detail detail, Runs& out);

// Deletes these runs and their answers from every source that holds them,
// leaving nothing of them readable in an SQLite file.
std::optional<SourceError> DeleteRuns(const std::vector<Source>& sources, const std::vector<QString>& runIds);

}  // namespace report
