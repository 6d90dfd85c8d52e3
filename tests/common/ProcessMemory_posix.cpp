/*
 * Reads this process's memory figures from /proc/self/status and from the allocator, and finds a
 * free thread key by taking one. Nothing is cached, so each call gives the figure of its own
 * moment.
 */
#include "tests/common/ProcessMemory.h"

#include <malloc.h>
#include <pthread.h>

#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <string>

// The sanitizers' allocators count what is held; their interface header does not come with every compiler.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KV_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KV_SANITIZER_ALLOCATOR 1
#endif
#endif
#ifdef KV_SANITIZER_ALLOCATOR
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace kvtest {

namespace {

long StatusKib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  // The colon makes the whole field name match: a line "VmRSS:   5120 kB" gives 5120, since strtol
  // skips the blanks and stops before the unit.
  const std::string prefix = field + ":";
  while (std::getline(status, line)) {
    if (line.rfind(prefix, 0) == 0) return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
  }
  return -1;
}

}  // namespace

long ResidentKib() { return StatusKib("VmRSS"); }

long PeakResidentKib() { return StatusKib("VmHWM"); }

int LowestFreeThreadSlot() {
  pthread_key_t key;
  if (pthread_key_create(&key, nullptr) != 0) return -1;
  pthread_key_delete(key);
  return static_cast<int>(key);
}

long long HeapBytesInUse() {
#ifdef KV_SANITIZER_ALLOCATOR
  return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
  return static_cast<long long>(mallinfo2().uordblks);
#endif
}

}  // namespace kvtest
