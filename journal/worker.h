// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A thread of the journal's own (the keeper's, the sender's): started once,
// asked to stop, joined.  Its lock guards the stop and its owner's state
// alike; the owner's loop waits on it for work or for the stop.  Once
// stopped, a worker does not start again.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace journal {

class Worker {
public:
    using Clock = std::chrono::steady_clock;

    // `grace`: how long after the stop was asked the owner's work may go on
    // before GivingUp() says to end it.
    explicit Worker(Clock::duration grace = Clock::duration::zero()) : grace_(grace) {}
    ~Worker() { Stop(); }  // the owner stops it first: its loop uses the owner
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // The lock over the stop and the owner's state shared with its loop.
    std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(mutex_); }

    // Runs `loop` on a thread of its own, unless one runs already or the
    // worker has been stopped: false then.  `first`, when given, runs under
    // the lock before the thread starts.
    bool Start(std::function<void()> loop, const std::function<void()>& first = {});
    // Wakes the loop: the owner's state has changed under Lock().
    void Wake() { wake_.notify_one(); }
    // Asks the loop to end, wakes it and waits until it has ended.  `first`,
    // when given, runs under the lock once the stop is asked.
    void Stop(const std::function<void()>& first = {});

    // With Lock() held: whether the stop has been asked.
    bool Stopping() const { return stop_; }
    // Whether the stop was asked more than the grace ago.
    bool GivingUp();

    // On the loop's thread, with `lock` from Lock(): waits until `ready` or
    // the stop; WaitFor at most `bound` too.
    template <class Ready>
    void Wait(std::unique_lock<std::mutex>& lock, Ready ready) {
        wake_.wait(lock, [&] { return stop_ || ready(); });
    }
    template <class Ready>
    void WaitFor(std::unique_lock<std::mutex>& lock, Clock::duration bound, Ready ready) {
        wake_.wait_for(lock, bound, [&] { return stop_ || ready(); });
    }

private:
    const Clock::duration grace_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    Clock::time_point stopDeadline_{};
    std::thread thread_;
};

}  // namespace journal
