#include "client/stream/TimeManager.h"

#include "platform/PreciseSleep.h"

namespace huestream {

TimeManager::TimeManager() : start_(std::chrono::steady_clock::now()) {}

int64_t TimeManager::Now() { return now_.load(); }

void TimeManager::Sleep(int64_t milliseconds) {
  // The standard library's sleep ends on a tick of the system timer, which on Windows is 15.6 ms by
  // default: a 20 ms frame period would take 31 ms. The platform's sleep wakes on time. Long sleeps
  // go in steps of a day, so that the nanoseconds never overflow.
  constexpr int64_t kDayMs = 24LL * 60 * 60 * 1000;
  while (milliseconds > 0) {
    const int64_t step = milliseconds < kDayMs ? milliseconds : kDayMs;
    platform::SleepFor(std::chrono::milliseconds(step));
    milliseconds -= step;
  }
}

void TimeManager::UpdateTime() {
  const auto elapsed = std::chrono::steady_clock::now() - start_;
  now_.store(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

}  // namespace huestream
