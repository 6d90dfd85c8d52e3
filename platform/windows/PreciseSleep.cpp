#include "platform/PreciseSleep.h"

#include <windows.h>

#include <timeapi.h>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace platform {
namespace {

using std::chrono::steady_clock;

// Owns a waitable timer handle.
class WaitableTimer {
 public:
  WaitableTimer()
      : handle_(CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS)) {}
  WaitableTimer(const WaitableTimer&) = delete;
  WaitableTimer& operator=(const WaitableTimer&) = delete;
  ~WaitableTimer() {
    if (handle_ != nullptr) CloseHandle(handle_);
  }
  // Waits for `duration`; false when the timer is not available.
  bool Wait(std::chrono::nanoseconds duration) {
    if (handle_ == nullptr) return false;
    LARGE_INTEGER due{};
    due.QuadPart = -static_cast<LONGLONG>(duration.count() / 100);  // relative, 100-ns units
    if (due.QuadPart == 0) return true;
    if (!SetWaitableTimer(handle_, &due, 0, nullptr, nullptr, FALSE)) return false;
    return WaitForSingleObject(handle_, INFINITE) == WAIT_OBJECT_0;
  }

 private:
  HANDLE handle_;
};

}  // namespace

void SleepUntil(steady_clock::time_point deadline) {
  auto left = deadline - steady_clock::now();
  if (left <= steady_clock::duration::zero()) return;
  {
    WaitableTimer timer;
    if (timer.Wait(std::chrono::duration_cast<std::chrono::nanoseconds>(left))) {
      // A high-resolution timer can still wake a little early; finish by yielding.
      while (steady_clock::now() < deadline) SwitchToThread();
      return;
    }
  }
  // No high-resolution timer: a 1 ms timer period makes Sleep precise to about a
  // millisecond; the last fraction is spent yielding.
  const bool raised = timeBeginPeriod(1) == TIMERR_NOERROR;
  for (;;) {
    left = deadline - steady_clock::now();
    const auto wholeMs = std::chrono::duration_cast<std::chrono::milliseconds>(left).count() - 1;
    if (wholeMs <= 0) break;
    Sleep(static_cast<DWORD>(wholeMs));
  }
  if (raised) timeEndPeriod(1);
  while (steady_clock::now() < deadline) SwitchToThread();
}

void SleepFor(std::chrono::nanoseconds duration) {
  if (duration.count() <= 0) return;
  SleepUntil(steady_clock::now() + duration);
}

}  // namespace platform
