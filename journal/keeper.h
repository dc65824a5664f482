#pragma once
// The keeper: a thread that writes into the local journal the runs that
// found it locked by another writer (another program sharing the file)
// when their results were listed.  The listing waits only a moment for the
// lock; the keeper waits longer, off the user-interface thread, and tries
// again until the file is free or the program ends.

#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "store.h"

namespace journal {

class Keeper {
public:
    // `report` writes one line on standard error; `kept` is told of each
    // run written.  Both are called from the keeper's thread.
    Keeper(QString path, std::function<void(const QString&)> report, std::function<void()> kept);
    ~Keeper();  // stops

    void Keep(StoredRun run);
    // Writes what waits, for a few seconds at most, and ends the thread.
    void Stop();

private:
    void Loop();

    const QString path_;
    const std::function<void(const QString&)> report_;
    const std::function<void()> kept_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<StoredRun> waiting_;
    bool stop_ = false;
    std::chrono::steady_clock::time_point stopDeadline_;
    std::thread thread_;
};

}  // namespace journal
