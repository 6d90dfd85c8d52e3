/*
 * Answers each question about time or identity with a fresh system call and keeps no state.
 * Intervals come from the monotonic clock, dates and ticks from the real-time clock, which can
 * jump when the system's time is set.
 */
#include "platform/Clock.h"

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace platform {

int64_t PerformanceCounter() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  // Whole nanoseconds, to match the frequency below: 2 s and 5 ns give 2'000'000'005.
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

int64_t PerformanceFrequency() { return 1'000'000'000; }

LocalTime CurrentLocalTime() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  tm parts{};
  ::localtime_r(&now.tv_sec, &parts);
  LocalTime result;
  // tm counts years from 1900 and months from 0.
  result.year = parts.tm_year + 1900;
  result.month = parts.tm_mon + 1;
  result.day = parts.tm_mday;
  result.hour = parts.tm_hour;
  result.minute = parts.tm_min;
  result.second = parts.tm_sec;
  result.millisecond = static_cast<int>(now.tv_nsec / 1'000'000);
  result.dayOfWeek = parts.tm_wday;
  return result;
}

int64_t SystemTimeTicks() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // Units of 100 ns, remainder dropped: 1 s and 250 ns give 10'000'002.
  return static_cast<int64_t>(now.tv_sec) * 10'000'000 + now.tv_nsec / 100;
}

uint32_t CurrentProcessId() { return static_cast<uint32_t>(::getpid()); }
uint32_t CurrentThreadId() { return static_cast<uint32_t>(::syscall(SYS_gettid)); }

}  // namespace platform
