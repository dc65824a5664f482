// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/lines/run_lines.h"

#include "report/lines/cursor.h"
#include "report/sources/damaged.h"

#include <QVariant>

using namespace Qt::StringLiterals;

namespace report {

struct RunLines::State {
    Filter filter;
    const RunSurvey* survey = nullptr;
    std::vector<QString> journals;  // Source::Name() of each
    std::vector<Cursor> cursors;
    bool damaged = false;
    std::uint32_t source = 0;
    Run run;
    std::optional<SourceError> failure;

    // Reads the cursor's next run of the filter's; false at its end or on a
    // failure.
    bool Advance(Cursor& c) {
        QSqlQuery& q = *c.query;
        while (!c.atEnd) {
            if (!q.next()) {
                c.atEnd = true;
                if (auto failed = c.connection->Finished(q)) failure = failed;
                return false;
            }
            ReadRunColumns(q, c);
            c.damaged = !c.damagedIds.isEmpty() && c.damagedIds.contains(c.run.runId);
            if (survey && !survey->ReadFrom(c.run.runId, c.sourceNo)) continue;
            if (filter.SelectsNames(c.run.className, c.run.surname, c.run.firstName)) return true;
        }
        return false;
    }
};

RunLines::RunLines() : state_(std::make_unique<State>()) {}
RunLines::~RunLines() = default;

std::optional<SourceError> RunLines::Open(const std::vector<Source>& sources, const Filter& filter, const RunSurvey* survey) {
    State& s = *state_;
    s.filter = filter;
    s.survey = survey;
    for (const Source& source : sources) s.journals.push_back(source.Name());
    // Every source is opened before any is read, as the answers are.
    std::vector<Where> wheres(sources.size());
    for (std::uint32_t i = 0; i < sources.size(); ++i)
        if (auto failed = OpenCursor(s.cursors.emplace_back(), sources[i], i, filter, wheres[i])) return failed;
    for (std::uint32_t i = 0; i < sources.size(); ++i) {
        Cursor& c = s.cursors[i];
        if (!StartQuery(c, wheres[i])) continue;
        // The damaged runs come in the lines, told apart by identifier, as
        // the survey found them (SQLite, 100,000 runs: a second scan of
        // every answer cost the file 0.23 s of 0.95 s).
        if (survey) {
            c.damagedIds = survey->DamagedIn(i);
        } else {
            Where asRead = wheres[i];
            if (auto failed = LeaveOutDamaged(*c.connection, asRead, &c.damagedIds)) return failed;
        }
        if (auto failed = Execute(*c.connection, *c.query,
                                  u"SELECT "_s + kRunColumns + u" FROM runs r"_s + wheres[i].Clause() + ByTime(sources[i]),
                                  wheres[i]))
            return failed;
        s.Advance(c);
        if (s.failure) return s.failure;
    }
    return std::nullopt;
}

bool RunLines::Next() {
    State& s = *state_;
    if (s.failure) return false;
    Cursor* next = Earliest(s.cursors);
    if (!next) return false;
    const std::int64_t ms = next->runMs;
    std::swap(s.run, next->run);
    s.damaged = next->damaged;
    s.source = next->sourceNo;
    s.Advance(*next);
    // The copies of this run in later sources are passed over: every source
    // is read in the same order, so they are what those read ahead now.
    const auto same = [&](const Cursor& c) { return !c.atEnd && c.runMs == ms && c.run.runId == s.run.runId; };
    for (Cursor& c : s.cursors)
        while (same(c)) s.Advance(c);
    return !s.failure;
}

const Run& RunLines::CurrentRun() const { return state_->run; }
bool RunLines::CurrentDamaged() const { return state_->damaged; }
const QString& RunLines::CurrentJournal() const { return state_->journals[state_->source]; }
const std::optional<SourceError>& RunLines::Failure() const { return state_->failure; }

}  // namespace report
