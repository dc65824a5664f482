// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/clock.h"

#include <QApplication>
#include <QCursor>
#include <QDateTime>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace platform {
namespace {

// Supplies the program's time from replaceable functions, falling back to the real clock or a real
// sleep where one is empty. Calendar readings, the wait and the seeded draw share the whole-second
// source, so replacing it moves them together. A repeated draw passes its seed to the wait, which
// returns once that source reads differently.
std::function<std::time_t()> gNow;
std::function<void()> gPause;
std::function<std::int64_t()> gNowMilliseconds;

void ShortSleep() { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }

}  // namespace

std::time_t Now() { return gNow ? gNow() : std::time(nullptr); }

std::int64_t NowMilliseconds() {
    if (gNowMilliseconds) return gNowMilliseconds();
    if (gNow) return std::int64_t(gNow()) * 1000;
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

namespace {

std::int64_t OnLocalScale(const QDateTime& moment) {
    // At an offset of +2 hours, 7200 s adds 7,200,000 ms, so the sum is no longer a UTC epoch
    // value.
    return moment.toMSecsSinceEpoch() + std::int64_t(moment.toLocalTime().offsetFromUtc()) * 1000;
}

}  // namespace

std::int64_t LocalCalendarMilliseconds() {
    if (gNow) return OnLocalScale(QDateTime::fromSecsSinceEpoch(gNow()));
    return OnLocalScale(QDateTime::currentDateTime());
}

std::int64_t LocalMillisecondsOfUtc(const std::string& utc) {
    QDateTime moment = QDateTime::fromString(QString::fromStdString(utc), Qt::ISODateWithMs);
    if (!moment.isValid()) return -1;
    return OnLocalScale(moment);
}

void ReplaceMillisecondClock(std::function<std::int64_t()> now) { gNowMilliseconds = std::move(now); }

void WaitForNextSecond(std::time_t second) {
    // Null without a widget application, where there is no cursor to set; kept so that set and
    // restore stay paired.
    const bool cursorShown = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    if (cursorShown) QApplication::setOverrideCursor(Qt::WaitCursor);
    // Tests for a difference, so a clock set back also ends the wait.
    while (Now() == second) {
        if (gPause)
            gPause();
        else
            ShortSleep();
    }
    if (cursorShown) QApplication::restoreOverrideCursor();
}

void ReseededDraw(const std::function<void()>& draw, const std::function<bool()>& repeated) {
    for (;;) {
        // Read once per attempt: if the draw itself runs into the next second, the wait returns at
        // once.
        const std::time_t seed = Now();
        std::srand(static_cast<unsigned>(seed));
        draw();
        if (!repeated()) return;
        WaitForNextSecond(seed);
    }
}

void ReplaceClock(std::function<std::time_t()> now, std::function<void()> pause) {
    gNow = std::move(now);
    gPause = std::move(pause);
}

}  // namespace platform
