// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sender: a thread of its own that delivers the local journal's runs not
// yet delivered to the school's server, one transaction per run, and marks
// each in the local journal once the server has committed it.  A server
// that is down, slow, stalled or refusing every run leaves the runs waiting;
// they go at the next pass: after the next run, at the next start, or a
// minute later.  A run the server refuses, whatever it answers, is marked
// refused with the server's cause (RefusedRuns reads them), named once per
// start, and tried again at widening intervals, and at the next start; the
// runs after it go on.  Only a fault of the connection pauses delivery.  No
// wait on the server outlasts its bound (see ServerWatch).

#include <QString>

#include <QSqlDatabase>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "journal/postgres.h"
#include "journal/schema.h"
#include "journal/worker.h"

namespace journal {

struct StoredRun;
struct StoredPractice;

// A run of the local journal that the server refused, with its cause.
struct RefusedRun {
    std::string runId, finishedUtc;
    QString cause;
};

// The runs of the local journal `db` that the server refused since the
// program last started (none in a journal without the table).
bool RefusedRuns(QSqlDatabase db, std::vector<RefusedRun>* runs, QString* problem);

// How long the sender waits before it sends a run again that the server has
// refused `refusals` times in this start: a minute, doubled each time, at
// most an hour.
std::chrono::seconds RefusedRunRetryAfter(int refusals);

// The longest the pupils' program outlives its windows when the server
// stalls, whether in a statement or in the start-up of a connection: the
// statement in progress is cut then (the statement timeout and a second),
// and no start-up of the sender's connections waits longer in all.
constexpr std::chrono::milliseconds kLongestStop{kStatementTimeoutMs + 1000};

class Sender {
public:
    // `report` writes one line on standard error; it is called from the
    // sender's thread.
    Sender(QString localPath, QString connection, std::function<void(const QString&)> report);
    ~Sender();  // stops

    // Starts the thread, which begins with a pass.
    void Start();
    // Asks for a pass (a run has just been kept).
    void Kick();
    // Ends the thread once the runs waiting have been tried; a pass gives
    // up between two runs once it has gone on for kStopGrace after this.
    void Stop();
    bool Idle(int timeoutMs);

    // Test seam: called after the server's commit and before the local
    // mark; returning false acts as a connection lost at that moment.
    static void SetAfterServerCommit(std::function<bool()> seam);
    // Test seam: the clock the waits before a refused run is sent again
    // read (the steady clock when empty).
    static void SetRetryClock(std::function<std::chrono::steady_clock::time_point()> clock);

private:
    void Loop();
    // Delivers what waits; `unreachable` says whether the server could not
    // be connected to.
    void Pass(bool* unreachable);
    // Sends `runs` and the batches after them; false with `problem` when a
    // fault of the connection or of the local journal stops the pass.
    bool SendAll(QSqlDatabase local, QSqlDatabase server, std::vector<StoredRun>* runs, QString* problem, bool* unreachable);
    // Sends the practice sessions that are over, each once, as the runs.
    bool SendPractice(QSqlDatabase local, QSqlDatabase server, std::vector<StoredPractice>* sessions, QString* problem,
                      bool* unreachable);
    // Marks a refused run and names it the first time in this start.
    bool Refused(QSqlDatabase local, const StoredRun& run, const QSqlError& error, QString* problem);
    // Lifts the marks of refused runs whose wait is over, so that this pass
    // sends them again.
    bool RetryDue(QSqlDatabase local, QString* problem);

    // A refused run's count of refusals and when it is sent again.
    struct Retry {
        int refusals = 0;
        std::chrono::steady_clock::time_point due;
    };
    std::map<std::string, Retry> retries_;  // this start's refused runs

    const QString localPath_;
    const QString connection_;
    const std::function<void(const QString&)> report_;
    QString lastProblem_;        // a cause is reported once until a pass succeeds
    bool marksReady_ = false;    // the refusals of the last start cleared
    ServerTables serverTables_;  // of the connection of this pass
    // Practice sessions the server refused in this start (named once, sent
    // again at the next start), and whether a server without practice
    // tables has been named.
    std::set<std::string> refusedPractice_;
    bool toldNoPractice_ = false;
    ServerWatch watch_;

    // Under the worker's lock.
    std::condition_variable idle_;
    bool busy_ = false;
    int kicks_ = 0;
    bool unreachable_ = false;  // the last pass could not connect
    Worker worker_;
};

}  // namespace journal
