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

TEST(UnloadRounds, LoadStreamReleaseAndUnloadTwentyTimesLeavesNothingBehind) {
  hosting::PairedBridge paired = hosting::MakePairedBridge();
  simbridge::Bridge& bridge = paired.bridge;
  // A host keeps the system libraries loaded that the library brings in: reloading the socket library breaks
  // sockets on some Windows layers, and Wine's multimedia library opens its codec registry keys again on every
  // load without closing them.
  platform::DynamicLibrary winsock;
  platform::DynamicLibrary multimedia;
  if (kvtest::UnderWine()) {
    winsock = platform::DynamicLibrary::Load(L"ws2_32.dll");
    multimedia = platform::DynamicLibrary::Load(L"winmm.dll");
  }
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

}  // namespace
