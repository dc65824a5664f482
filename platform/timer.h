// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A repeating timer of the event loop, for a window that looks at the
// clock now and then.  What it decides reads the replaceable clock
// (platform/clock.h), never the ticks: tests move that clock and call the
// handler themselves.

#include <functional>
#include <memory>

#include "platform/controls.h"

class QTimer;

namespace platform {

class TTimer : public TObject {
public:
    TTimer();
    ~TTimer() override;

    // Ticks every `milliseconds` from now on, until stopped.
    void Start(int milliseconds);
    void Stop();
    bool Enabled() const;

    std::function<void()> OnTimer;

private:
    std::unique_ptr<QTimer> timer_;
};

}  // namespace platform
