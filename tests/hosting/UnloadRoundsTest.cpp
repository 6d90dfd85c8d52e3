// Twenty rounds of what a host does with the real library: load it, stream, call it from several of its
// threads at once, release everything, unload it. After each unload the module is gone; from the second
// round on the process holds no more threads and handles than after it (the first rounds start what the
// process keeps: the sanitizer's own thread, Wine's services and caches).

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/DynamicLibrary.h"
#include "platform/ProcessInfo.h"
#include "tests/common/ProcessMemory.h"
#include "tests/common/TestEnvironment.h"
#include "tests/hosting/LibraryHost.h"

namespace {

using namespace std::chrono_literals;

constexpr int kRounds = 20;
constexpr int kHostThreads = 32;
constexpr int kCallsPerHostThread = 10;
constexpr unsigned kBusyThreadsPerCore = 2;

// No module of the library's file name is mapped any more (Windows: GetModuleHandle gives null).
bool Gone() { return !platform::IsModuleLoaded(hosting::LibraryPath().filename().wstring()); }

// A host keeps the system libraries loaded that the library brings in: reloading the socket library breaks
// sockets on some Windows layers, and Wine's multimedia library opens its codec registry keys again on every
// load without closing them.
struct SystemLibrariesHeld {
  SystemLibrariesHeld() {
    if (kvtest::UnderWine()) {
      winsock = platform::DynamicLibrary::Load(L"ws2_32.dll");
      multimedia = platform::DynamicLibrary::Load(L"winmm.dll");
    }
  }
  platform::DynamicLibrary winsock;
  platform::DynamicLibrary multimedia;
};

TEST(UnloadRounds, LoadStreamReleaseAndUnloadTwentyTimesLeavesNothingBehind) {
  hosting::PairedBridge paired = hosting::MakePairedBridge();
  simbridge::Bridge& bridge = paired.bridge;
  const SystemLibrariesHeld held;
  ASSERT_TRUE(Gone());

  int threadsAfterSecond = -1;
  int handlesAfterSecond = -1;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    {
      hosting::LibraryHost host;
      std::string error;
      ASSERT_TRUE(host.Start(error)) << error;
      const auto shade = static_cast<KvU8>(10 + round * 12);
      ASSERT_GE(host.SendFrame(shade, 0, 255), 0);
      ASSERT_TRUE(bridge.WaitForColour(0, shade * 257, 0, 65535, 10s).has_value());
      // Host threads that meet the library for the first time, all at once, on a busy machine, and end while
      // it is loaded. The threading runtime linked into the Windows library keeps a record for each, made and
      // freed under a lock of its own that gets an event when contended: more runnable threads than cores make
      // that likely, and the event must go with the library too.
      std::atomic<bool> go{false};
      std::atomic<bool> burstOver{false};
      std::atomic<int> failures{0};
      std::vector<std::thread> busy;
      for (unsigned b = 0; b < kBusyThreadsPerCore * std::max(1u, std::thread::hardware_concurrency()); ++b) {
        busy.emplace_back([&] {
          // The runtime allocates under that lock: a busy heap holds it longer.
          while (!burstOver.load()) {
            void* volatile block = std::malloc(64);
            std::free(block);
          }
        });
      }
      std::vector<std::thread> hostThreads;
      for (int t = 0; t < kHostThreads; ++t) {
        hostThreads.emplace_back([&] {
          while (!go.load()) std::this_thread::yield();
          for (int call = 0; call < kCallsPerHostThread; ++call) {
            KvU32 percent = 0;
            if (host.SendFrame(shade, 0, 255) < 0 || host.ReadBrightness(0, percent) < 0) ++failures;
          }
        });
      }
      go = true;
      for (std::thread& thread : hostThreads) thread.join();
      burstOver = true;
      for (std::thread& thread : busy) thread.join();
      EXPECT_EQ(failures.load(), 0);
    }  // released and unloaded
    EXPECT_TRUE(Gone());
    // The library's worker runs on the system's thread pool, whose one idle worker ends and begins again
    // as the pool sees fit.
    const int threads = platform::ProcessThreadCountOutsideSystemPool();
    const int handles = platform::ProcessHandleCount();
    std::printf("round %2d: %d threads, %d handles\n", round, threads, handles);
    if (round == 1) {
      threadsAfterSecond = threads;
      handlesAfterSecond = handles;
    } else if (round > 1) {
      EXPECT_LE(threads, threadsAfterSecond);
      EXPECT_LE(handles, handlesAfterSecond);
    }
  }
  EXPECT_GT(threadsAfterSecond, 0);
  EXPECT_GT(handlesAfterSecond, 0);
}

// What the runtimes linked into the library make at every load goes at the unload: the C++ runtime's reserve
// for exceptions thrown when memory runs out (18,944 bytes in the 32-bit build), the threading runtime's
// records of the threads that ran and its thread-local slot (one of the process's 1,088: the host would run
// out after about a thousand loads). Under Wine a round of load, open, paint and unload took 21 KiB of the
// heap and a slot for good; now 100 bytes stay, a few locks that the threading runtime makes on first use.
// On Linux the system's loader and its list of exit handlers keep about 1.7 KiB of every load and unload of
// a library with static objects (none of it the library's).
TEST(UnloadRounds, ARoundOfLoadOpenPaintAndUnloadGivesBackTheHostsHeapAndThreadSlots) {
  constexpr int kWarmingRounds = 2;
  constexpr int kMeasuredRounds = 10;
  const long long mostBytesPerRound = kvtest::UnderWine() ? 512 : 2560;
  hosting::PairedBridge paired = hosting::MakePairedBridge();
  const SystemLibrariesHeld held;
  long long heapBefore = -1;
  int slotBefore = -1;
  for (int round = 0; round < kWarmingRounds + kMeasuredRounds; ++round) {
    {
      hosting::LibraryHost host;
      std::string error;
      ASSERT_TRUE(host.Start(error)) << error;
      const auto shade = static_cast<KvU8>(20 + round * 16);
      ASSERT_GE(host.SendFrame(shade, 0, 255), 0);
      ASSERT_TRUE(paired.bridge.WaitForColour(0, shade * 257, 0, 65535, 10s).has_value()) << "round " << round;
    }  // released and unloaded
    ASSERT_TRUE(Gone());
    if (round == kWarmingRounds - 1) {
      heapBefore = kvtest::HeapBytesInUse();
      slotBefore = kvtest::LowestFreeThreadSlot();
    }
  }
  const long long heapAfter = kvtest::HeapBytesInUse();
  const int slotAfter = kvtest::LowestFreeThreadSlot();
  ASSERT_GE(heapBefore, 0);
  ASSERT_GE(heapAfter, 0);
  const long long perRound = (heapAfter - heapBefore) / kMeasuredRounds;
  std::printf("over %d rounds the heap grew by %lld bytes a round; lowest free thread slot %d, then %d\n",
              kMeasuredRounds, perRound, slotBefore, slotAfter);
  EXPECT_LE(perRound, mostBytesPerRound);
  EXPECT_GE(slotBefore, 0);
  EXPECT_EQ(slotAfter, slotBefore) << "every round kept a thread-local slot";
}

}  // namespace
