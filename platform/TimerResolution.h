#pragma once
// The system timer's resolution (Windows: timeBeginPeriod / timeEndPeriod of the
// multimedia timer; POSIX: nothing to do, the calls succeed and change nothing).
// Every successful begin must be matched by one end with the same period.
// Any thread may call these.

#include <cstdint>

namespace platform {

// Asks for a timer resolution of `milliseconds`. False when the system refuses.
[[nodiscard]] bool BeginTimerPeriod(uint32_t milliseconds);
// Ends a request made by BeginTimerPeriod with the same value.
void EndTimerPeriod(uint32_t milliseconds);

// Holds a timer resolution for its lifetime.
class ScopedTimerPeriod {
 public:
  explicit ScopedTimerPeriod(uint32_t milliseconds)
      : milliseconds_(milliseconds), active_(BeginTimerPeriod(milliseconds)) {}
  ScopedTimerPeriod(const ScopedTimerPeriod&) = delete;
  ScopedTimerPeriod& operator=(const ScopedTimerPeriod&) = delete;
  ~ScopedTimerPeriod() {
    if (active_) EndTimerPeriod(milliseconds_);
  }
  [[nodiscard]] bool IsActive() const { return active_; }

 private:
  uint32_t milliseconds_;
  bool active_;
};

}  // namespace platform
