#include "platform/PreciseSleep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Wine (perhaps over an emulator) adds its own latency to every wake-up; the
// bound stays far below the 31 ms of a coarse system tick.
std::chrono::milliseconds Slack() {
  const char* wine = std::getenv("KV_TEST_UNDER_WINE");
  return (wine != nullptr && std::string(wine) == "1") ? 5ms : 2ms;
}

TEST(PreciseSleepTest, ATwentyMillisecondSleepTakesTwentyMilliseconds) {
  std::vector<Clock::duration> taken;
  for (int i = 0; i < 15; ++i) {
    const auto start = Clock::now();
    SleepFor(20ms);
    taken.push_back(Clock::now() - start);
  }
  std::sort(taken.begin(), taken.end());
  for (const auto& t : taken) EXPECT_GE(t, 20ms) << "woke early";
  const auto median = taken[taken.size() / 2];
  RecordProperty("median_us", static_cast<int>(std::chrono::duration_cast<std::chrono::microseconds>(median).count()));
  RecordProperty("max_us",
                 static_cast<int>(std::chrono::duration_cast<std::chrono::microseconds>(taken.back()).count()));
  // A coarse 15.6 ms system tick would give 31 ms.
  EXPECT_LT(median, 20ms + Slack()) << std::chrono::duration_cast<std::chrono::microseconds>(median).count() << " us";
}

TEST(PreciseSleepTest, SleepUntilKeepsAFrameRateOnAbsoluteDeadlines) {
  // Each wake-up is measured against its own deadline. Frame 5 overruns its period by half a
  // period more: on absolute deadlines the frames after it are back on time, so one late
  // frame (or another process taking the core) does not move the median; sleeps that added
  // up their lateness would push every later frame 30 ms further.
  auto deadline = Clock::now();
  std::vector<Clock::duration> lateness;
  for (int frame = 0; frame < 25; ++frame) {
    deadline += 20ms;
    if (frame == 5) std::this_thread::sleep_for(30ms);
    SleepUntil(deadline);
    lateness.push_back(Clock::now() - deadline);
  }
  for (const auto& late : lateness) EXPECT_GE(late, 0ms) << "woke before its deadline";
  std::sort(lateness.begin(), lateness.end());
  const auto median = lateness[lateness.size() / 2];
  EXPECT_LT(median, Slack()) << std::chrono::duration_cast<std::chrono::microseconds>(median).count() << " us";
}

TEST(PreciseSleepTest, APastDeadlineReturnsAtOnce) {
  const auto start = Clock::now();
  SleepUntil(start - 1s);
  SleepFor(-5ms);
  SleepFor(0ms);
  EXPECT_LT(Clock::now() - start, 5ms);
}

}  // namespace
}  // namespace platform
