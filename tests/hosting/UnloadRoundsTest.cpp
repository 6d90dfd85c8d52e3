// Twenty rounds of what a host does with the real library: load it, stream, release everything, unload it.
// After each unload the module is gone; from the second round on the process holds no more threads and
// handles than after it (the first rounds start what the process keeps: the sanitizer's own thread, Wine's
// services and caches).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "platform/DynamicLibrary.h"
#include "platform/ProcessInfo.h"
#include "tests/common/TestEnvironment.h"
#include "tests/hosting/LibraryHost.h"

namespace {

using namespace std::chrono_literals;

constexpr int kRounds = 20;

// No module of the library's file name is mapped any more (Windows: GetModuleHandle gives null).
bool Gone() { return !platform::IsModuleLoaded(hosting::LibraryPath().filename().wstring()); }

TEST(UnloadRounds, LoadStreamReleaseAndUnloadTwentyTimesLeavesNothingBehind) {
  auto farm = simbridge::Farm::FromEnvironment();
  const simbridge::PairedUser user = simbridge::MakePairedUser();
  simbridge::Bridge bridge = hosting::MakePairedBridge(*farm, user);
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

  // The 32-bit Windows toolchain's threading runtime, linked into the library, makes one event for its own
  // thread-list lock the first time in a load that two threads contend for it (one starting or ending while
  // another does), and nothing of ours can reach that lock to free it when the library unloads. The pool's
  // threads start and end in turn, so it is rare (seen once in twenty rounds on a loaded machine), but at most
  // that one handle per round may stay; everything else of a round, and anything at all on Linux, must be gone.
  const int runtimeEventsPerRound = kvtest::UnderWine() ? 1 : 0;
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
    }  // released and unloaded
    EXPECT_TRUE(Gone());
    const int threads = platform::ProcessThreadCount();
    const int handles = platform::ProcessHandleCount();
    std::printf("round %2d: %d threads, %d handles\n", round, threads, handles);
    if (round == 1) {
      threadsAfterSecond = threads;
      handlesAfterSecond = handles;
    } else if (round > 1) {
      EXPECT_LE(threads, threadsAfterSecond);
      EXPECT_LE(handles, handlesAfterSecond + runtimeEventsPerRound * (round - 1));
    }
  }
  EXPECT_GT(threadsAfterSecond, 0);
  EXPECT_GT(handlesAfterSecond, 0);
}

}  // namespace
