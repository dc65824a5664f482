#include "clock.h"

#include <QApplication>
#include <QCursor>

#include <chrono>
#include <thread>

namespace platform {
namespace {

std::function<std::time_t()> gNow;
std::function<void()> gPause;

void ShortSleep() { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }

}  // namespace

std::time_t Now() { return gNow ? gNow() : std::time(nullptr); }

void WaitForNextSecond(std::time_t second) {
    const bool cursorShown = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    if (cursorShown) QApplication::setOverrideCursor(Qt::WaitCursor);
    while (Now() == second) {
        if (gPause)
            gPause();
        else
            ShortSleep();
    }
    if (cursorShown) QApplication::restoreOverrideCursor();
}

void ReplaceClock(std::function<std::time_t()> now, std::function<void()> pause) {
    gNow = std::move(now);
    gPause = std::move(pause);
}

}  // namespace platform
