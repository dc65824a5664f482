// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Work that must not hold up a window: done on a thread of its own once the
// window that is about to wait for the pupil has begun to wait, its result
// handed back to the window's thread.

#include <functional>
#include <memory>

namespace platform {

class TBackgroundWork {
public:
    // What the work gives back: run on the window's thread as an event
    // handler (an error it raises is shown).
    using Result = std::function<void()>;
    using Work = std::function<Result()>;

    TBackgroundWork() = default;
    TBackgroundWork(const TBackgroundWork&) = delete;
    TBackgroundWork& operator=(const TBackgroundWork&) = delete;
    // A thread still at work at the end of the program is left to the
    // ending process: its result is never run.
    ~TBackgroundWork() = default;

    // Once the modal display that is about to begin waits and has been
    // painted, runs `work` on a thread of its own.  False without an
    // application object: nothing runs.
    bool StartWhenWaiting(Work work);
    // A result not yet run is forgotten, also one already on its way.
    void Forget();

private:
    struct Handover;
    std::shared_ptr<Handover> handover_;
};

}  // namespace platform
