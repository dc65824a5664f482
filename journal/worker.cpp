// SPDX-License-Identifier: GPL-3.0-or-later
#include "journal/worker.h"

#include <utility>

namespace journal {

// Runs one thread from start to join, with its stop flag and deadline guarded by the mutex.
bool Worker::Start(std::function<void()> loop, const std::function<void()>& first) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (thread_.joinable() || stop_) return false;
    if (first) first();
    thread_ = std::thread(std::move(loop));
    return true;
}

void Worker::Stop(const std::function<void()>& first) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A repeated Stop, such as the destructor's, keeps the first deadline.
        if (!stop_) stopDeadline_ = Clock::now() + grace_;
        stop_ = true;
        if (first) first();
    }
    wake_.notify_one();
    // Joined after unlocking, since the loop needs the mutex to leave its wait.
    if (thread_.joinable()) thread_.join();
}

bool Worker::GivingUp() {
    std::lock_guard<std::mutex> lock(mutex_);
    return stop_ && Clock::now() > stopDeadline_;
}

}  // namespace journal
