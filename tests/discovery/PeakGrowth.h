#pragma once
// The growth of a process's peak memory over a stretch of a test.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
// windows.h first
#include <psapi.h>
#endif

// The ASan build's allocator hooks.
#if defined(__SANITIZE_ADDRESS__)
#define KV_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_TEST_ASAN 1
#endif
#endif
#ifndef KV_TEST_ASAN
#define KV_TEST_ASAN 0
#endif
#if KV_TEST_ASAN
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                              void (*free_hook)(const volatile void*));
size_t __sanitizer_get_allocated_size(const volatile void* block);
}
#endif

namespace kvtest {

// What the process takes from Start() on, in KiB: the growth of its peak resident memory. On Linux,
// Start() resets the kernel's high-water mark, so that each stretch is measured from what the process
// holds when it begins, not from an earlier peak.
//
// Under Wine a file that the program opens is opened by the Wine server, so "/proc/self" there is the
// server's, not the program's: the Windows build asks the system for its own working set instead, sampled
// while the measure lasts (its peak cannot be reset, and counts only where it passes an earlier one).
//
// The ASan build counts instead the growth of the peak of the heap that the process holds, block by block
// through the allocator's hooks: its resident memory is mostly the sanitizer's own (the fake stacks of
// use-after-return detection, which every thread fills round by round as it works, the quarantine of freed
// blocks and their shadow), tens of MiB that follow the amount of work and not what the library keeps.
class PeakGrowth {
 public:
  void Start() {
#if KV_TEST_ASAN
    InstallHooks();
    std::lock_guard lock(mutex_);
    peak_ = live_;
    from_ = live_;
#elif defined(_WIN32)
    from_ = WorkingSet().WorkingSetSize;
    earlierPeak_ = WorkingSet().PeakWorkingSetSize;
    most_ = from_;
    sampler_ = std::thread([this] {
      while (!stop_) {
        most_ = std::max(most_.load(), WorkingSet().WorkingSetSize);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
#else
    std::ofstream("/proc/self/clear_refs") << "5";
    from_ = HighWaterKib();
#endif
  }
  // -1 when the memory cannot be read.
  long Kib() {
#if KV_TEST_ASAN
    std::lock_guard lock(mutex_);
    return static_cast<long>((peak_ - from_) / 1024);
#elif defined(_WIN32)
    const PROCESS_MEMORY_COUNTERS now = WorkingSet();
    if (from_ == 0 || now.WorkingSetSize == 0) return -1;
    SIZE_T most = std::max(most_.load(), now.WorkingSetSize);
    if (now.PeakWorkingSetSize > earlierPeak_) most = std::max(most, now.PeakWorkingSetSize);
    return static_cast<long>((most - from_) / 1024);
#else
    const long now = HighWaterKib();
    return now < 0 || from_ < 0 ? -1 : now - from_;
#endif
  }

 private:
#if KV_TEST_ASAN
  static void InstallHooks() {
    static const bool kInstalled = __sanitizer_install_malloc_and_free_hooks(&Allocated, &Freed) != 0;
    ASSERT_TRUE(kInstalled);
  }
  // Blocks freed that were allocated before the hooks only lower the baseline, which growth leaves out.
  static void Allocated(const volatile void*, size_t size) {
    std::lock_guard lock(mutex_);
    live_ += static_cast<long long>(size);
    peak_ = std::max(peak_, live_);
  }
  static void Freed(const volatile void* block) {
    const auto size = static_cast<long long>(__sanitizer_get_allocated_size(block));
    std::lock_guard lock(mutex_);
    live_ -= size;
  }
  static inline std::mutex mutex_;
  static inline long long live_ = 0;
  static inline long long peak_ = 0;
  long long from_ = 0;
#elif defined(_WIN32)
 public:
  ~PeakGrowth() {
    stop_ = true;
    if (sampler_.joinable()) sampler_.join();
  }

 private:
  static PROCESS_MEMORY_COUNTERS WorkingSet() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof(counters);
    K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
    return counters;
  }
  SIZE_T from_ = 0;
  SIZE_T earlierPeak_ = 0;
  std::atomic<SIZE_T> most_{0};
  std::atomic<bool> stop_{false};
  std::thread sampler_;
#else
  static long HighWaterKib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
  }
  long from_ = -1;
#endif
};

}  // namespace kvtest
