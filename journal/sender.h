// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sender: a thread of its own that delivers the local journal's runs not
// yet delivered to the school's server, one transaction per run, and marks
// each in the local journal once the server has committed it.  A server
// that is down, slow, stalled or refusing every run leaves the runs waiting;
// they go at the next pass: after the next run, at the next start, or a
// minute later.  A run the server refuses for what it holds is marked
// refused with the server's cause, reported once, and passed over until the
// next start; the runs after it go on.  No wait on the server outlasts its
// bound (see ServerWatch).

#include <QString>

#include <condition_variable>
#include <functional>

#include "journal/postgres.h"
#include "journal/worker.h"

namespace journal {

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

private:
    void Loop();
    // Delivers what waits; `unreachable` says whether the server could not
    // be connected to.
    void Pass(bool* unreachable);
    
    const QString localPath_;
    const QString connection_;
    const std::function<void(const QString&)> report_;
    QString lastProblem_;  // a cause is reported once until a pass succeeds
    bool marksReady_ = false;  // the refusals of the last start cleared
    ServerWatch watch_;

    // Under the worker's lock.
    std::condition_variable idle_;
    bool busy_ = false;
    int kicks_ = 0;
    bool unreachable_ = false;  // the last pass could not connect
    Worker worker_;
};

}  // namespace journal
