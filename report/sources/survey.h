// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the spreadsheet files and erasing must know of the runs before
// they read them: the spellings, the copies that differ, the runs' names.

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "report/sources/source.h"

namespace report {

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
    // The identifiers of the damaged runs the journal (its number among the
    // sources) holds of those the filter selects, usually none: found once,
    // for the survey and the lines read after it.
    const QSet<QString>& DamagedIn(std::uint32_t source) const { return damaged_[source]; }

private:
    struct Conflict {
        std::uint32_t first = 0;
        QStringList journals;
    };
    std::vector<Spelling> spellings_;
    QHash<QString, Conflict> conflicts_;
    std::vector<QSet<QString>> damaged_;  // per source
};

}  // namespace report
