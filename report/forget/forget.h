// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Erasing a pupil's attempts and practice from the class journals
// (--forget): which runs and practice sessions of each journal are the
// pupil's, by the matching rules the report
// chooses a pupil by (roster/matching.h); the names near the one typed when
// none is; and what the teacher is told before and after.

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "report/forget/delete_runs.h"
#include "report/sources/journals.h"
#include "roster/matching.h"
#include "report/words.h"

namespace report {

struct ForgetPlan {
    // The pupil and the class as the journals spell them most often; as
    // typed when no run is the pupil's.
    QString pupil;
    QString className;
    // Per source, in the order given: how many runs there are the pupil's.
    std::vector<qint64> perSource;
    std::vector<QString> runIds;  // the pupil's runs, each once
    // The same of his practice sessions, found by his names as the runs.
    std::vector<qint64> sessionsPerSource;
    std::vector<QString> sessionIds;

    // A name one or two letters off the typed one, when no run is the
    // pupil's: a spelling found in the journals, or a pupil of the class
    // list, of the same class.
    struct Near {
        QString name;         // first name, then surname, as written there
        qint64 attempts = 0;  // the runs of that name in the journals
        bool listed = false;  // a pupil of the class list
        int distance = 0;     // letters off
    };
    std::vector<Near> near;  // the nearest first

    // The pupils the typed name could mean when it does not say which (a
    // surname alone, an everyday name two pupils share, equal keys): named
    // for the teacher, nothing deleted.
    struct Meant {
        QString name;         // first name, then surname
        qint64 attempts = 0;  // the runs of that pupil in the class
    };
    std::vector<Meant> couldBe;
    bool surnameOnly = false;  // the name typed was one word
    bool byList = false;       // couldBe names pupils of the class list

    // The same pupil's runs under other classes, as those are typed: the
    // class and how many.  Named after erasing, with the command for them.
    std::vector<std::pair<QString, qint64>> elsewhere;

    bool Found() const { return (!runIds.empty() || !sessionIds.empty()) && couldBe.empty(); }
};

// Reads the journals for erasing `pupil` (first name and surname in either
// order) of `className`: only the identifiers and names of that class's
// runs and practice sessions.  `classList` may be null (no class list).
std::optional<SourceError> PlanForgetting(const std::vector<Source>& sources, const QString& className, const QString& pupil,
                                          const RosterIndex* classList, ForgetPlan& plan);

// What the teacher reads: the question before deleting (its last line the
// question itself, with no line end), the report of what was deleted from
// each journal, and what the report cannot reach; and, when no run is the
// pupil's, why nothing was done (the first line for the program's error
// line, the near names after it).
QString ForgetQuestion(const ForgetPlan& plan, const std::vector<Source>& sources);
QStringList ForgetDeleted(const ForgetPlan& plan, const std::vector<Source>& sources, const std::vector<Erased>& deleted);
QString ForgetUnreached();
// After the line of a journal the deleting failed in.
QString ForgetStopped();
QStringList ForgetNotFound(const ForgetPlan& plan);
// The command that erases the same pupil's runs under `className`.
QString ForgetCommand(const ForgetPlan& plan, const std::vector<Source>& sources, const QString& className);

}  // namespace report
