#include "platform/ProcessInfo.h"

#include <atomic>

#include <windows.h>

#include <tlhelp32.h>

namespace platform {
namespace {
int64_t Ticks(const FILETIME& time) { return (static_cast<int64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime; }

// Calls `visit(threadId)` for every thread of this process; false when the system gives no list.
template <class Visit>
bool ForEachThread(Visit visit) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  const DWORD self = GetCurrentProcessId();
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == self) visit(entry.th32ThreadID);
  }
  CloseHandle(snapshot);
  return true;
}

// The address range of ntdll's image, from its headers.
struct ImageRange {
  uintptr_t begin = 0;
  uintptr_t end = 0;
};
ImageRange NativeLayerImage() {
  const auto* base = reinterpret_cast<const unsigned char*>(GetModuleHandleW(L"ntdll.dll"));
  if (base == nullptr) return {};
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const auto begin = reinterpret_cast<uintptr_t>(base);
  return {begin, begin + nt->OptionalHeader.SizeOfImage};
}

// Where the thread began, as the system keeps it; 0 when it cannot say.
uintptr_t ThreadStartAddress(DWORD threadId) {
  using QueryThread = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
  constexpr int kStartAddressClass = 9;  // the start address given when the thread was made
  static const auto query = reinterpret_cast<QueryThread>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationThread")));
  if (query == nullptr) return 0;
  HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, threadId);
  if (thread == nullptr) return 0;
  void* start = nullptr;
  const LONG status = query(thread, kStartAddressClass, &start, sizeof start, nullptr);
  CloseHandle(thread);
  return status >= 0 ? reinterpret_cast<uintptr_t>(start) : 0;
}
}  // namespace

std::chrono::nanoseconds ProcessCpuTime() {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return {};
  return std::chrono::nanoseconds((Ticks(kernel) + Ticks(user)) * 100);
}

int ProcessThreadCount() {
  int count = 0;
  return ForEachThread([&](DWORD) { ++count; }) ? count : -1;
}

int ProcessThreadCountOutsideSystemPool() {
  const ImageRange native = NativeLayerImage();
  int count = 0;
  const bool listed = ForEachThread([&](DWORD id) {
    const uintptr_t start = ThreadStartAddress(id);
    // A thread whose start is unknown counts.
    if (start == 0 || start < native.begin || start >= native.end) ++count;
  });
  return listed ? count : -1;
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

namespace {
std::atomic<bool> g_processIsEnding{false};
}  // namespace

bool ProcessIsEnding() { return g_processIsEnding.load(); }

void SetProcessIsEnding() { g_processIsEnding.store(true); }

}  // namespace platform
