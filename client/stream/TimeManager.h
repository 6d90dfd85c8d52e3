#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace huestream {

// A clock in milliseconds.
class ITimeProvider {
 public:
  virtual ~ITimeProvider() = default;
  virtual int64_t Now() = 0;
};

// The streaming side's clock: its time moves only when it is updated, once per frame, so every
// reader between two frames sees the same time.
class ITimeManager : public ITimeProvider {
 public:
  // Blocks the calling thread for that long, to well under a millisecond; zero or less returns at once.
  virtual void Sleep(int64_t milliseconds) = 0;
  // Takes the time of the steady clock since construction.
  virtual void UpdateTime() = 0;
};

// Threads: Now and UpdateTime may run on different threads at once.
class TimeManager : public ITimeManager {
 public:
  TimeManager();

  int64_t Now() override;
  void Sleep(int64_t milliseconds) override;
  void UpdateTime() override;

 private:
  std::atomic<int64_t> now_{0};
  const std::chrono::steady_clock::time_point start_;
};

}  // namespace huestream
