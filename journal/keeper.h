// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The keeper: the one thread that writes the local journal.  It opens the
// journal (creating it, or setting a damaged one aside), commits each run
// durably, and folds in the runs kept beside the journal.  Nothing of it
// runs on the user-interface thread, which only hands it runs.
//
// A run that finds the journal locked by another program (an administrator's
// sqlite3, a backup tool) does not wait for it: it is committed at once into
// a file of its own beside the journal, <journal>-run-<run id>, and folded
// into the journal once it is free, by this program or by the next one
// that starts.
//
// Practice goes into the journal itself: a session's row or an answer that
// finds the journal locked or full is held in memory on the keeper's
// thread, in the order it came, and tried again at every later task and
// every pause until it is committed.  Only the program's end loses it.

#include <QSqlDatabase>
#include <QString>

#include <deque>
#include <functional>

#include "journal/store.h"
#include "journal/worker.h"

namespace journal {

class Keeper {
public:
    // `report` writes one line on standard error; `opened` is told when the
    // journal is ready for the first time, `kept` of each run written into
    // it.  All are called from the keeper's thread.
    Keeper(QString path, std::function<void(const QString&)> report, std::function<void()> opened, std::function<void()> kept);
    ~Keeper();  // stops

    // Starts the thread, which opens the journal and folds in what was kept
    // beside it.  Keep() starts it too.
    void Start();
    // Hands over a run: `done` is called from the keeper's thread once the
    // run is committed durably, in the journal or beside it (true), or
    // known not to be kept (false, reported).
    void Keep(StoredRun run, std::function<void(bool kept)> done);
    // Work on the open journal other than a run (practice): false with
    // `problem`, and SQLite's `error` where it said one, when it is not done.
    using Task = std::function<bool(QSqlDatabase db, QString* problem, QSqlError* error)>;
    // What becomes of a task that the journal, locked by another program or
    // full, does not take after the wait of a write.
    enum class OnFailure {
        GiveUp,  // reported, `done(false)`: a read, which the window does without
        Hold,    // held with those held before it and tried again until committed
    };
    // Hands over such work: `done` as for a run, once it is committed (or
    // read).  A journal with what the program did not create, or a failure
    // that no retry mends, gives it up, reported.
    void Do(Task task, std::function<void(bool done)> done, OnFailure failure = OnFailure::GiveUp);
    // Writes what waits, tries once more to fold in what is kept beside
    // the journal and to write the practice held, and ends the thread.
    void Stop();

private:
    struct Item {
        StoredRun run;
        std::function<void(bool)> done;
        Task task;  // instead of the run when set
        bool hold = false;
    };
    enum class Outcome { Committed, Failed, Retry };
    void Loop();
    bool TryOpen();
    bool Write(const StoredRun& run);
    bool Perform(const Task& task);
    // One try of a task on the journal: `problem` unless done, empty when
    // the journal did not open.
    Outcome Attempt(const Task& task, QString* problem);
    // The held tasks in order, up to the first that the journal still
    // refuses.
    void TryHeld();
    // At the end: what is still held is given up, reported.
    void GiveUpHeld();
    bool WriteBeside(const StoredRun& run);
    // Whether the open journal's objects are still the program's own: read
    // again whenever its schema has changed since it was checked.
    bool StillOwn(QString* problem);
    // Sets the open journal aside for `problem` and keeps the run in a new
    // one.
    bool WriteInNewJournal(const StoredRun& run, const QString& problem);
    void Fold();

    const QString path_;
    const QString name_;
    const std::function<void(const QString&)> report_;
    const std::function<void()> opened_;
    const std::function<void()> kept_;
    std::deque<Item> waiting_;  // under the worker's lock
    // The keeper's thread's own.
    std::deque<Item> held_;  // practice the journal refused, oldest first
    bool toldHeld_ = false;  // since held_ was last empty
    QString heldProblem_;    // why the first of held_ was last refused
    bool open_ = false;
    bool toldOpened_ = false;
    bool lockedAtOpen_ = false;
    bool besideLeft_ = false;  // runs beside the journal wait for it to be free
    int schemaVersion_ = -1;   // PRAGMA schema_version when last found the program's own
    Worker worker_;
};

}  // namespace journal
