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
    // `problem` when it is not done.
    using Task = std::function<bool(QSqlDatabase db, QString* problem)>;
    // Hands over such work: `done` as for a run, once it is committed (or
    // read).  Unlike a run, it waits for a journal locked by another
    // program as long as a write does, and is then given up, reported.
    void Do(Task task, std::function<void(bool done)> done);
    // Writes what waits, tries once more to fold in what is kept beside
    // the journal, and ends the thread.
    void Stop();

private:
    struct Item {
        StoredRun run;
        std::function<void(bool)> done;
        Task task;  // instead of the run when set
    };
    void Loop();
    bool TryOpen();
    bool Write(const StoredRun& run);
    bool Perform(const Task& task);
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
    bool open_ = false;
    bool toldOpened_ = false;
    bool lockedAtOpen_ = false;
    bool besideLeft_ = false;  // runs beside the journal wait for it to be free
    int schemaVersion_ = -1;   // PRAGMA schema_version when last found the program's own
    Worker worker_;
};

}  // namespace journal
