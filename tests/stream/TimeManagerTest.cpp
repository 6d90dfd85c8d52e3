#include "client/stream/TimeManager.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "client/stream/TimeProvider.h"

namespace huestream {
namespace {

using Clock = std::chrono::steady_clock;

TEST(TimeManagerTest, TimeMovesOnlyWhenUpdated) {
  TimeManager time;
  EXPECT_EQ(time.Now(), 0);
  time.Sleep(50);
  EXPECT_EQ(time.Now(), 0);
  time.UpdateTime();
  EXPECT_GE(time.Now(), 50);
}

TEST(TimeManagerTest, SleepingZeroOrLessReturnsAtOnce) {
  TimeManager time;
  const auto start = Clock::now();
  time.Sleep(0);
  time.Sleep(-5);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(20));
}

TEST(TimeManagerTest, ReadersOnOtherThreadsSeeTimeThatNeverGoesBack) {
  TimeManager time;
  std::atomic<bool> done{false};
  std::thread updater([&] {
    for (int i = 0; i < 20000; ++i) {
      time.UpdateTime();
    }
    done = true;
  });
  int64_t last = 0;
  while (!done) {
    const int64_t now = time.Now();
    ASSERT_GE(now, last);
    last = now;
  }
  updater.join();
}

TEST(TimeManagerTest, TheProcessProviderIsMadeOnceAndAnOverrideIsUndone) {
  const auto first = GetTimeProvider();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetTimeProvider(), first);
  {
    const auto mine = std::make_shared<TimeManager>();
    TimeProviderOverride scope(mine);
    EXPECT_EQ(GetTimeProvider(), mine);
  }
  EXPECT_EQ(GetTimeProvider(), first);
}

TEST(TimeManagerTest, AnInstalledEmptyProviderIsNotReplacedByADefault) {
  TimeProviderOverride scope(nullptr);
  EXPECT_EQ(GetTimeProvider(), nullptr);
}

}  // namespace
}  // namespace huestream
