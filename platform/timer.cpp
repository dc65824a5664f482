// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/timer.h"

#include <QTimer>

#include "platform/application.h"

namespace platform {

// Wraps a Qt timer so that a timeout with a handler set goes through Application->Dispatch;
// OnTimer is read again when that call runs, not when it is queued.
TTimer::TTimer() : timer_(std::make_unique<QTimer>()) {
    QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(), [this] {
        if (OnTimer) Application->Dispatch([this] { OnTimer(); });
    });
}

TTimer::~TTimer() = default;

void TTimer::Start(int milliseconds) { timer_->start(milliseconds); }
void TTimer::Stop() { timer_->stop(); }
bool TTimer::Enabled() const { return timer_->isActive(); }

}  // namespace platform
