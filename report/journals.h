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

// A journal that could not be read: one line for standard error (after the
// program's name), naming the journal and the cause; and the same parts
// apart, for the page that says so.
struct SourceError {
    // What a teacher can do about it differs by these.
    enum class Trouble {
        Missing,  // no journal file there (yet)
        Busy,     // another program holds the file
        Other,    // damaged, not a journal, the server unreachable or refusing
    };
    QString line;
    Source::Kind kind = Source::Kind::SqliteFile;
    QString journal;  // Source::Name()
    QString cause;
    Trouble trouble = Trouble::Other;
};

enum class Detail {
    RunsOnly,            // no answers
    Answers,             // the answers without the typed texts: the page
    AnswersWithTexts,    // everything: the spreadsheet file
};

// Takes the answers as they are read, instead of keeping them.
class AnswerSink {
public:
    virtual ~AnswerSink() = default;
    // The runs are read and ordered; their answers follow, in no order.
    virtual void Begin(const Runs& runs) = 0;
    virtual void Take(const Answer& answer, QStringView typedText) = 0;
};

// Reads the runs the filter selects from every source, in the order given;
// a run found again in a later source is taken from the first.  The answers
// are kept in `out` (by run, then question).
std::optional<SourceError> ReadRuns(const std::vector<Source>& sources, const Filter& filter, Detail detail, Runs& out);

// The same, the answers given to `sink` and not kept.
std::optional<SourceError> ReadRuns(const std::vector<Source>& sources, const Filter& filter, Detail detail, Runs& out,
                                    AnswerSink& sink);

// Deletes these runs and their answers from every source that holds them,
// leaving nothing of them readable in an SQLite file.
std::optional<SourceError> DeleteRuns(const std::vector<Source>& sources, const std::vector<QString>& runIds);

}  // namespace report
