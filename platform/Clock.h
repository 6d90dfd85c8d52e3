#pragma once
// High-resolution counter, local time and the ids of the process and thread.
// Any thread may call these; none fails.

#include <cstdint>

namespace platform {

// The high-resolution performance counter and its ticks per second.
[[nodiscard]] int64_t PerformanceCounter();
[[nodiscard]] int64_t PerformanceFrequency();

struct LocalTime {
  int year = 0;
  int month = 0;  // 1 to 12
  int day = 0;    // 1 to 31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
  int dayOfWeek = 0;  // 0 is Sunday
};

// The wall-clock time in the machine's time zone.
[[nodiscard]] LocalTime CurrentLocalTime();

// The system clock as 100-ns ticks since 1970-01-01 UTC.
[[nodiscard]] int64_t SystemTimeTicks();

[[nodiscard]] uint32_t CurrentProcessId();
[[nodiscard]] uint32_t CurrentThreadId();

}  // namespace platform
