// A device on the network floods mDNS with re-announcements while the host's first call searches for its
// bridge, which has moved: the real library, loaded as a host loads it, against the simulated bridge, which
// avahi-daemon on the far host announces at its new address (with-avahi.sh). The host lives, its peak
// memory grows by less than 64 MiB, the call ends within one search's time, and once the flood is over the
// device finds the bridge and streams.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
// windows.h first
#include <psapi.h>
#endif

#include "platform/DynamicLibrary.h"
#include "support/SocketUdpDelegator.h"
#include "tests/common/TestEnvironment.h"
#include "tests/discovery/MdnsFlood.h"
#include "tests/hosting/LibraryHost.h"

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

namespace {

using namespace std::chrono_literals;
using kvtest::MdnsFlood;

constexpr MdnsFlood kFloods[] = {
    {"OneAnnouncement", 0, 0, false},
    {"ServiceRecordsNamingLongHosts", 0, 600, true},
    {"PointersAndServiceRecords", 1500, 1500, false},
};

// One search with its candidate checks takes about 9 s; twice the slowest run, under Wine included.
constexpr auto kOneSearch = 45s;
constexpr long kMostGrowthKib = 64 * 1024;

// What the host's process takes while the flood lasts, in KiB: the growth of its peak resident memory
// from Start() on. On Linux, Start() resets the kernel's high-water mark, so that each flood is measured
// from what the process holds when it begins, not from an earlier flood's peak.
//
// Under Wine a file that the program opens is opened by the Wine server, so "/proc/self" there is the
// server's, not the host's: the Windows build asks the system for its own working set instead, sampled
// while the flood lasts (its peak cannot be reset, and counts only where it passes an earlier one).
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
        std::this_thread::sleep_for(5ms);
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

// Multicasts the flood on the private link from this host, where the library's responder hears it, evenly
// over six seconds of the search's eight-second window, starting after a second (the search has started by
// then).
void SendFlood(const MdnsFlood& flood, const std::atomic<bool>& stop) {
  const auto datagrams = kvtest::FloodDatagrams(flood);
  support::SocketUdpDelegator socket(support::Endpoint{kvtest::SelfAddress(), 0});
  ASSERT_EQ(socket.bind(), 0);
  socket.set_multicast_ttl(255);
  socket.set_multicast_loopback(true);
  std::this_thread::sleep_for(1s);
  const auto begin = std::chrono::steady_clock::now();
  for (size_t i = 0; i < datagrams.size() && !stop; ++i) {
    socket.send_to(datagrams[i].data(), datagrams[i].size(), support::Endpoint{"224.0.0.251", 5353});
    std::this_thread::sleep_until(begin + 6s * static_cast<double>(i + 1) / static_cast<double>(datagrams.size()));
  }
}

class MDNSFloodHost : public testing::TestWithParam<MdnsFlood> {
 protected:
  // The library stays loaded for the whole program, as a host keeps it: each host below only takes and
  // releases its objects (unloading is the concern of tests/hosting).
  static void SetUpTestSuite() {
    static platform::DynamicLibrary* const kept =
        new platform::DynamicLibrary(platform::DynamicLibrary::Load(hosting::LibraryPath()));
    ASSERT_TRUE(kept->IsLoaded());
  }
};

TEST_P(MDNSFloodHost, TheHostLivesWithinItsMemoryAndTheDeviceFindsTheBridgeOnceTheFloodIsOver) {
  const char* announced = std::getenv("KV_MDNS_ANNOUNCED_ADDRESS");
  ASSERT_NE(announced, nullptr) << "needs avahi-daemon announcing the bridge (with-avahi.sh)";
  hosting::PairedBridge paired = hosting::MakePairedBridge();
  simbridge::Bridge& bridge = paired.bridge;
  {
    // A host that finds the bridge at its stored address and lets go again: the memory that loading and
    // connecting take is not the flood's.
    hosting::LibraryHost warm;
    std::string error;
    ASSERT_TRUE(warm.Start(error)) << error;
  }
  bridge.MoveTo(announced);  // the stored address is wrong now: the first call searches

  hosting::LibraryHost host;
  PeakGrowth growthOf;
  growthOf.Start();
  ASSERT_GE(growthOf.Kib(), 0) << "the process's memory cannot be read";
  std::atomic<bool> stop{false};
  std::thread flood([&] { SendFlood(GetParam(), stop); });
  const auto begin = std::chrono::steady_clock::now();
  std::string error;
  std::future<bool> started = std::async(std::launch::async, [&] { return host.Start(error); });
  const bool returned = started.wait_for(kOneSearch) == std::future_status::ready;
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
  stop = true;
  flood.join();
  const long growth = growthOf.Kib();
  std::printf("%s: the first call took %lld ms%s; peak memory grew by %ld KiB\n", GetParam().name,
              static_cast<long long>(took.count()), returned ? "" : " and goes on", growth);
  ASSERT_TRUE(returned) << "the first call blocked the host for more than " << kOneSearch.count() << " s";
  const bool startedDuringTheFlood = started.get();
  EXPECT_LT(growth, kMostGrowthKib);

  // The flood is over: the device finds the bridge (again, if the flood kept it from it) and streams.
  if (!startedDuringTheFlood) {
    std::printf("%s: during the flood: %s\n", GetParam().name, error.c_str());
    ASSERT_TRUE(host.Start(error)) << error;
  } else {
    EXPECT_EQ(host.Reconnect(), S_OK);
  }
  EXPECT_EQ(host.SendFrame(0, 0, 255), S_OK);
  EXPECT_TRUE(bridge.WaitForColour(0, 0, 0, 255 * 257, 30s).has_value()) << "the device does not stream";
}

INSTANTIATE_TEST_SUITE_P(Floods, MDNSFloodHost, testing::ValuesIn(kFloods),
                         [](const testing::TestParamInfo<MdnsFlood>& info) { return std::string(info.param.name); });

}  // namespace
