#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "client/stream/dtls/TimerProvider.h"

namespace huestream {

// The timer on a monotonic clock, in whole milliseconds since construction. A test may hand in its own clock.
class DtlsTimerProvider : public TimerProvider {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  DtlsTimerProvider();
  explicit DtlsTimerProvider(Clock clock);

  void SetDelay(uint32_t intermediateMs, uint32_t finalMs) override;
  int32_t GetDelay() override;
  int64_t NowMs() override;

 private:
  void UpdateCurrentTime();

  uint32_t intermediateDelay_ = 0;
  uint32_t finalDelay_ = 0;
  int64_t currentTime_ = 0;
  int64_t snapshotTime_ = 0;
  Clock clock_;
  std::chrono::steady_clock::time_point startPoint_;
};

}  // namespace huestream
