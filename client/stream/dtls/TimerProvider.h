#pragma once

#include <cstdint>

namespace huestream {

// The DTLS engine's retransmission timer: an intermediate and a final delay, started together.
class TimerProvider {
 public:
  virtual ~TimerProvider() = default;

  // Starts both delays now; a final delay of 0 cancels the timer.
  virtual void SetDelay(uint32_t intermediateMs, uint32_t finalMs) = 0;

  // -1 cancelled (or never set), 0 no delay passed, 1 the intermediate one passed, 2 the final one passed.
  virtual int32_t GetDelay() = 0;

  // The timer's clock, in whole milliseconds since its start; the engine's other deadlines read it too.
  virtual int64_t NowMs() = 0;

  // The timer callbacks registered with the engine; the context is the TimerProvider.
  static void SetDelayCallback(void* context, uint32_t intermediateMs, uint32_t finalMs) {
    static_cast<TimerProvider*>(context)->SetDelay(intermediateMs, finalMs);
  }
  static int GetDelayCallback(void* context) { return static_cast<TimerProvider*>(context)->GetDelay(); }
};

}  // namespace huestream
