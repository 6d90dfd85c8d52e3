#include "platform/ProcessInfo.h"

#include <windows.h>

#include <tlhelp32.h>

namespace platform {
namespace {
int64_t Ticks(const FILETIME& time) { return (static_cast<int64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime; }
}  // namespace

std::chrono::nanoseconds ProcessCpuTime() {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return {};
  return std::chrono::nanoseconds((Ticks(kernel) + Ticks(user)) * 100);
}

int ProcessThreadCount() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  const DWORD self = GetCurrentProcessId();
  int count = 0;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == self) ++count;
  }
  CloseHandle(snapshot);
  return count;
}

int ProcessHandleCount() {
  DWORD count = 0;
  if (!GetProcessHandleCount(GetCurrentProcess(), &count)) return -1;
  if (count > 0) return static_cast<int>(count);
  // A process always holds handles: a count of 0 is a layer that does not count them (Wine). Handle values
  // are multiples of 4, given out from the lowest free one; count the open ones until a long run of free ones.
  constexpr uintptr_t kStep = 4;
  constexpr uintptr_t kFreeRunEnd = 4096;
  int open = 0;
  for (uintptr_t value = kStep, lastOpen = 0; value - lastOpen < kFreeRunEnd * kStep; value += kStep) {
    DWORD flags = 0;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
      ++open;
      lastOpen = value;
    }
  }
  return open;
}

}  // namespace platform
