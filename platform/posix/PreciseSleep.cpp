/*
 * Both sleeps end in one wait for an absolute time; a duration is first turned into a deadline.
 */
#include "platform/PreciseSleep.h"

#include <time.h>

#include <cerrno>

namespace platform {

void SleepUntil(std::chrono::steady_clock::time_point deadline) {
  // steady_clock is CLOCK_MONOTONIC with libstdc++ and libc++.
  const auto since = deadline.time_since_epoch();
  if (since.count() <= 0) return;
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  timespec when{};
  when.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
  when.tv_nsec = static_cast<long>(ns % 1'000'000'000);
  // After a signal the same call is simply repeated: the deadline is absolute, so interruptions do
  // not lengthen the sleep.
  while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &when, nullptr) == EINTR) {
  }
}

void SleepFor(std::chrono::nanoseconds duration) {
  if (duration.count() <= 0) return;
  SleepUntil(std::chrono::steady_clock::now() + duration);
}

}  // namespace platform
