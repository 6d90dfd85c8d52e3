#pragma once
// Sleeping to a deadline with sub-millisecond precision. A 20 ms sleep takes
// 20 ms, not the next tick of a coarse system timer.
//
// Windows: a high-resolution waitable timer (CREATE_WAITABLE_TIMER_HIGH_RESOLUTION);
// where the system has none, a raised timer resolution around an ordinary sleep,
// with the last fraction of a millisecond spent yielding.
// POSIX: clock_nanosleep on the monotonic clock's absolute time.
//
// Any thread may call these. A deadline in the past returns at once.

#include <chrono>

namespace platform {

void SleepUntil(std::chrono::steady_clock::time_point deadline);
void SleepFor(std::chrono::nanoseconds duration);

}  // namespace platform
