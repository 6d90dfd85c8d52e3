#include "platform/Clock.h"

#include <windows.h>

namespace platform {

int64_t PerformanceCounter() {
  LARGE_INTEGER value{};
  QueryPerformanceCounter(&value);
  return value.QuadPart;
}

int64_t PerformanceFrequency() {
  LARGE_INTEGER value{};
  QueryPerformanceFrequency(&value);
  return value.QuadPart;
}

LocalTime CurrentLocalTime() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  LocalTime result;
  result.year = now.wYear;
  result.month = now.wMonth;
  result.day = now.wDay;
  result.hour = now.wHour;
  result.minute = now.wMinute;
  result.second = now.wSecond;
  result.millisecond = now.wMilliseconds;
  result.dayOfWeek = now.wDayOfWeek;
  return result;
}

int64_t SystemTimeTicks() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const int64_t since1601 = (static_cast<int64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  constexpr int64_t k1601To1970 = 116444736000000000;  // 100-ns ticks
  return since1601 - k1601To1970;
}

uint32_t CurrentProcessId() { return GetCurrentProcessId(); }
uint32_t CurrentThreadId() { return GetCurrentThreadId(); }

}  // namespace platform
