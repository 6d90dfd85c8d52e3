/*
 * Asks Windows for the working set and its peak, converts them from bytes to KiB, and walks the
 * process's heaps to add up the blocks in use.
 */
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

long long HeapBytesInUse() {
  HANDLE heaps[256];
  const DWORD count = GetProcessHeaps(256, heaps);
  // A count above 256 means that the array was too small for the handles, so there is no list to
  // walk.
  if (count == 0 || count > 256) return -1;
  long long total = 0;
  for (DWORD h = 0; h < count; ++h) {
    // The lock keeps other threads from changing the heap during the walk, which starts at the
    // first block because the entry is zeroed.
    if (!HeapLock(heaps[h])) return -1;
    PROCESS_HEAP_ENTRY entry{};
    while (HeapWalk(heaps[h], &entry)) {
      if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0) total += entry.cbData;
    }
    HeapUnlock(heaps[h]);
  }
  return total;
}

int LowestFreeThreadSlot() {
  const DWORD slot = TlsAlloc();
  if (slot == TLS_OUT_OF_INDEXES) return -1;
  TlsFree(slot);
  return static_cast<int>(slot);
}

long PeakResidentKib() {
  PROCESS_MEMORY_COUNTERS counters;
  return Counters(counters) ? static_cast<long>(counters.PeakWorkingSetSize / 1024) : -1;
}

}  // namespace kvtest
