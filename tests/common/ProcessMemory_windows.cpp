#include "tests/common/ProcessMemory.h"

#include <windows.h>

#include <psapi.h>

namespace kvtest {

namespace {

bool Counters(PROCESS_MEMORY_COUNTERS& counters) {
  counters = {};
  counters.cb = sizeof counters;
  return GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters) != 0;
}

}  // namespace

long ResidentKib() {
  PROCESS_MEMORY_COUNTERS counters;
  return Counters(counters) ? static_cast<long>(counters.WorkingSetSize / 1024) : -1;
}

long PeakResidentKib() {
  PROCESS_MEMORY_COUNTERS counters;
  return Counters(counters) ? static_cast<long>(counters.PeakWorkingSetSize / 1024) : -1;
}

}  // namespace kvtest
