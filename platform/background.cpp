// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/background.h"

#include <QCoreApplication>
#include <QObject>
#include <QTimer>

#include <mutex>
#include <thread>

#include "platform/application.h"

namespace platform {

// What the working thread and the window's thread share: the object that
// receives the result, gone once the program no longer wants it.
struct TBackgroundWork::Handover {
    std::mutex mutex;
    QObject* receiver = nullptr;
};

bool TBackgroundWork::StartWhenWaiting(Work work) {
    if (!QCoreApplication::instance()) return false;
    Forget();
    auto handover = std::make_shared<Handover>();
    handover->receiver = new QObject();
    handover_ = handover;
    // The first zero-time timer fires when the window's modal display has
    // begun to wait, the second after its painting.
    QObject* receiver = handover->receiver;
    QTimer::singleShot(0, receiver, [=] {
        QTimer::singleShot(0, receiver, [=] {
            std::thread([=] {
                Result result = work();
                std::lock_guard<std::mutex> lock(handover->mutex);
                if (!handover->receiver) return;
                QMetaObject::invokeMethod(
                    handover->receiver,
                    [result = std::move(result)] {
                    if (result) Application->Dispatch(result);
                    },
                    Qt::QueuedConnection);
            }).detach();
        });
    });
    return true;
}

void TBackgroundWork::Forget() {
    if (!handover_) return;
    {
        std::lock_guard<std::mutex> lock(handover_->mutex);
        delete handover_->receiver;  // with what was posted to it
        handover_->receiver = nullptr;
    }
    handover_.reset();
}

}  // namespace platform
