// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading the runs out of one or more journals (SQLite files and school
// servers) and merging them, each run once by its identifier; erasing a
// pupil's runs from them.

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "report/counting/summary.h"
#include "report/sources/runs.h"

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
        Denied,   // a folder on the way that this account may not enter
        Busy,     // another program holds the file
        Other,    // damaged, not a journal, the server unreachable or refusing
    };
    QString line;
    Source::Kind kind = Source::Kind::SqliteFile;
    QString journal;  // Source::Name()
    QString cause;
    Trouble trouble = Trouble::Other;
};

// A run the program could not have written (a count of right answers
// beyond 0-20, a grade beyond 2-5, a factor beyond 1-9, a product other
// than the factors'): the page and the files show it apart as a damaged
// record with its journal, and count it nowhere.
struct DamagedRun {
    QString journal;  // Source::Name()
    Run run;          // as the journal holds it, without answers
};

// What the page shows of the runs the filter selects, counted by the
// journals themselves: only counts and the runs' times and grades are read,
// never the answers.  A run found in several sources counts once.  With a
// class list (`list`, may be null) the runs are matched to its pupils.
// Damaged runs (DamagedRun) count nowhere; `damaged` (may be null)
// receives those the filter selects, by time, a run once.
std::optional<SourceError> ReadSummary(const std::vector<Source>& sources, const Filter& filter, Summary& out,
                                       const RosterIndex* list = nullptr, std::vector<DamagedRun>* damaged = nullptr);

// The answers of the runs the filter selects, one at a time as they are
// read, in the order of the spreadsheet file: the runs by time, each run's
// answers by question; a run found again in a later source is taken from
// the first.  Nothing but the current line and the runs' identifiers (with
// several sources) is kept.
class AnswerLines {
public:
    AnswerLines();
    ~AnswerLines();
    AnswerLines(const AnswerLines&) = delete;
    AnswerLines& operator=(const AnswerLines&) = delete;

    // Opens every source and starts reading; a journal that cannot be read
    // fails here.
    std::optional<SourceError> Open(const std::vector<Source>& sources, const Filter& filter);
    // Moves to the next line: false at the end, or when a journal failed
    // on the way (Failure()).
    bool Next();
    // The current line's run (without answers, with its right answers
    // and grade), the journal it was read from (Source::Name()), and answer.
    // Damaged runs come too: DamagedValues() tells them.
    const Run& CurrentRun() const;
    const QString& CurrentJournal() const;
    const Answer& CurrentAnswer() const;
    QStringView TypedText() const;
    // Whether the current line begins another run.
    bool NewRun() const;
    const std::optional<SourceError>& Failure() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// A run as erasing a pupil's runs needs it: its identifier and its names
// as typed.
struct NamedRun {
    QString runId;
    QString className;
    QString surname;
    QString firstName;
};

// The runs of one source that the filter's class and pupil select, one at a
// time as they are read; nothing but identifiers and names is read (never
// the answers, nor times and grades), and nothing is kept.
std::optional<SourceError> ReadNamedRuns(const Source& source, const Filter& filter,
                                         const std::function<void(const NamedRun&)>& take);

// A run that journals hold in copies that differ: the page and the files
// show it once, from the first journal that holds it, and name them all.
struct RunConflict {
    QString runId;
    QStringList journals;  // Source::Name(), in the order given
};

// Whether a run's own values, or one of its answers, are beyond what the
// program writes: the test the journals' statements make, where the
// values are read anyway.
bool DamagedValues(const Run& run);
bool DamagedValues(const Answer& answer);

// What the page says of the journals beyond their runs.
struct JournalTroubles {
    std::vector<RunConflict> conflicts;
    std::vector<DamagedRun> damaged;
};

// What the spreadsheet files must know of the runs the filter selects
// before they write the first: how often each spelling was given, a run in
// several journals once (the page names a pupil and a class by it), and
// which runs the journals hold in copies that differ (a copy altered by
// hand: another time, names, grade or count of right answers under the
// same identifier).  It keeps a line per spelling, and, with several
// journals, each run's identifier and a digest of its values while it
// reads.
class RunSurvey {
public:
    struct Spelling {
        QString className, surname, firstName;  // as typed
        qint64 runs = 0;
    };
    std::optional<SourceError> Read(const std::vector<Source>& sources, const Filter& filter);
    const std::vector<Spelling>& Spellings() const { return spellings_; }
    // The journals (Source::Name()) whose copies of the run differ, in the
    // order given; empty where they agree or only one holds it.
    QStringList Disagreeing(const QString& runId) const { return conflicts_.value(runId).journals; }
    bool AnyDisagreeing() const { return !conflicts_.isEmpty(); }
    // Every such run, by identifier.
    std::vector<RunConflict> Conflicts() const;
    // Whether the run is read from this journal (its number among the
    // sources): a run whose copies differ is read from the first journal
    // that holds it only, as the page counts it.
    bool ReadFrom(const QString& runId, std::uint32_t source) const {
        const auto found = conflicts_.constFind(runId);
        return found == conflicts_.cend() || found->first == source;
    }

private:
    struct Conflict {
        std::uint32_t first = 0;
        QStringList journals;
    };
    std::vector<Spelling> spellings_;
    QHash<QString, Conflict> conflicts_;
};

// The runs the filter selects, without their answers, one at a time as
// they are read: by time, then identifier.  A run found again in a later
// source is taken from the first; a journal copies a run as it is, so the
// copies meet, with the same time and identifier, as the sources are read
// side by side.  Nothing is kept but the run read ahead from each source:
// what it costs does not grow with the runs.
class RunLines {
public:
    RunLines();
    ~RunLines();
    RunLines(const RunLines&) = delete;
    RunLines& operator=(const RunLines&) = delete;

    // Opens every source and starts reading; a journal that cannot be read
    // fails here.  With a survey of the same runs (may be null), of a run
    // whose copies differ only the first journal's is read.
    std::optional<SourceError> Open(const std::vector<Source>& sources, const Filter& filter,
                                    const RunSurvey* survey = nullptr);
    // Moves to the next run: false at the end, or when a journal failed on
    // the way (Failure()).
    bool Next();
    // The current run, with its right answers and grade; no answers.
    const Run& CurrentRun() const;
    // Whether it holds values the program never writes (DamagedRun), and
    // the journal it was read from (Source::Name()).
    bool CurrentDamaged() const;
    const QString& CurrentJournal() const;
    const std::optional<SourceError>& Failure() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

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
