#include "platform/TimerResolution.h"

#include <windows.h>

#include <timeapi.h>

namespace platform {

bool BeginTimerPeriod(uint32_t milliseconds) { return timeBeginPeriod(milliseconds) == TIMERR_NOERROR; }
void EndTimerPeriod(uint32_t milliseconds) { timeEndPeriod(milliseconds); }

}  // namespace platform
