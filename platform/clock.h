// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The calendar clock that the random draws read, in whole seconds.  It is
// one seam: tests replace it so that no test waits on the wall clock.

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

namespace platform {

// The current calendar time in whole seconds.
std::time_t Now();

// Waits until Now() differs from `second`: sleeps in short steps, shows the
// busy cursor meanwhile, and takes no event from the queue.
void WaitForNextSecond(std::time_t second);

// A random draw reseeded from the clock at every attempt: seeds the C
// library's generator with Now(), runs `draw`, and repeats while `repeated`
// says the result was drawn before.  All attempts within one second draw the
// same, so after a repeat the next attempt waits for the clock's next second.
void ReseededDraw(const std::function<void()>& draw, const std::function<bool()>& repeated);

// A steady reading in milliseconds for how long a question waited for its
// answer: never goes back when the calendar clock is set.  With the clock
// replaced and no millisecond clock of its own, Now() in milliseconds.
std::int64_t NowMilliseconds();

// The local calendar clock in milliseconds since 1970-01-01 00:00: the UTC
// time plus the zone's offset at that moment (practice/card.h).  With the
// clock replaced, Now() read so.
std::int64_t LocalCalendarMilliseconds();
// A UTC moment written YYYY-MM-DDTHH:MM:SS[.zzz]Z on the same scale, with
// the zone's offset at that moment; -1 when it is no such moment.
std::int64_t LocalMillisecondsOfUtc(const std::string& utc);

// Replaces the millisecond reading above; an empty function restores it.
void ReplaceMillisecondClock(std::function<std::int64_t()> now);

// Replaces the clock.  `now` answers Now(); `pause` is one short sleep of the
// wait above.  Empty functions restore the real clock and the real sleep.
void ReplaceClock(std::function<std::time_t()> now, std::function<void()> pause);

}  // namespace platform
