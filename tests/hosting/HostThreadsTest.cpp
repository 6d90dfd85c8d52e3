// Eight host threads on one control of the real library at once: frames, brightness reads and reconnects
// (DeviceConfig_Param5 = 1) side by side. None of them fails, nothing deadlocks, and the stream carries
// frames afterwards.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/hosting/LibraryHost.h"

namespace {

using namespace std::chrono_literals;

constexpr int kThreads = 8;
constexpr int kReconnectingThreads = 2;  // threads 0 and 1; the others only draw and read
constexpr int kReconnectsEach = 3;
constexpr int kMinRounds = 50;  // of a drawing thread, however fast the reconnects end
constexpr int kMaxRounds = 5000;
constexpr auto kDeadlockBound = 150s;

struct Tally {
  std::atomic<int> frames{0};
  std::atomic<int> frameFailures{0};
  std::atomic<int> reads{0};
  std::atomic<int> readFailures{0};
  std::atomic<int> reconnects{0};
  std::atomic<int> reconnectFailures{0};
};

// Waits for `count` threads to report done; a deadlock would leave them unjoinable, so it ends the
// program instead of hanging until the test's time limit.
class DoneLatch {
 public:
  explicit DoneLatch(int count) : left_(count) {}
  void CountDown() {
    std::lock_guard lock(mutex_);
    if (--left_ == 0) done_.notify_all();
  }
  void WaitOrAbort(std::chrono::seconds bound) {
    std::unique_lock lock(mutex_);
    if (!done_.wait_for(lock, bound, [&] { return left_ == 0; })) {
      std::fprintf(stderr, "%d host threads still inside the library after %lld s: deadlock\n", left_,
                   static_cast<long long>(bound.count()));
      std::abort();
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  int left_;
};

TEST(HostThreads, EightThreadsDrawReadAndReconnectAtOnceAndTheStreamGoesOn) {
  hosting::PairedBridge paired = hosting::MakePairedBridge();
  simbridge::Bridge& bridge = paired.bridge;
  hosting::LibraryHost host;
  std::string error;
  ASSERT_TRUE(host.Start(error)) << error;

  Tally tally;
  std::atomic<bool> start{false};
  std::atomic<int> reconnectorsLeft{kReconnectingThreads};
  DoneLatch done(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      while (!start.load()) std::this_thread::yield();
      const auto shade = static_cast<KvU8>(t * 30);
      const bool reconnecting = t < kReconnectingThreads;
      for (int round = 0; round < kMaxRounds; ++round) {
        ++tally.frames;
        if (host.SendFrame(shade, static_cast<KvU8>(255 - shade), 64) < 0) ++tally.frameFailures;
        KvU32 percent = 0;
        ++tally.reads;
        if (host.ReadBrightness(t % 2 == 0 ? 0 : KvFeature::FirstLedId + t % 3, percent) < 0 || percent > 100) {
          ++tally.readFailures;
        }
        if (reconnecting) {
          if (round % 10 == 5) {
            ++tally.reconnects;
            if (host.Reconnect() < 0) ++tally.reconnectFailures;
            if (round / 10 + 1 == kReconnectsEach) break;
          }
        } else if (round >= kMinRounds && reconnectorsLeft.load() == 0) {
          break;
        }
        std::this_thread::sleep_for(2ms);
      }
      if (reconnecting) --reconnectorsLeft;
      done.CountDown();
    });
  }
  start = true;
  done.WaitOrAbort(std::chrono::duration_cast<std::chrono::seconds>(kDeadlockBound));
  for (std::thread& thread : threads) thread.join();

  EXPECT_EQ(tally.reconnects, kReconnectingThreads * kReconnectsEach);
  EXPECT_EQ(tally.reconnectFailures, 0);
  EXPECT_EQ(tally.frameFailures, 0) << "of " << tally.frames;
  EXPECT_EQ(tally.readFailures, 0) << "of " << tally.reads;

  // The stream goes on after the storm and shows the next frame.
  EXPECT_TRUE(bridge.WaitForFrames(25, 10s, /*more=*/true));
  ASSERT_GE(host.SendFrame(10, 20, 30), 0);
  EXPECT_TRUE(bridge.WaitForColour(0, 10 * 257, 20 * 257, 30 * 257, 10s).has_value());

  host.Release();
  const simbridge::Json description = bridge.Describe();
  for (const simbridge::Json& group : description["groups"]) EXPECT_FALSE(group.value("active", false));
}

}  // namespace
