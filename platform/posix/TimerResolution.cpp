#include "platform/TimerResolution.h"

namespace platform {

// POSIX timers are precise already.
bool BeginTimerPeriod(uint32_t) { return true; }
void EndTimerPeriod(uint32_t) {}

}  // namespace platform
