/*
 * Checks the scheduler and the timer thread against real time. A test hands over a callback,
 * usually blocks on a Signal until it has run, then reads what it recorded. State shared with the
 * worker thread is atomic, guarded by a mutex, or ordered by the Signal. The sleeps after a wait
 * give an unwanted extra run time to show itself.
 */
#include "support/Scheduler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "support/TimerThread.h"
#include "tests/support/TestSignal.h"

namespace support {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::Signal;

TEST(SchedulerTest, RunsADelayedTaskOnceOnItsOwnThreadAfterTheDelay) {
  Scheduler scheduler(250);
  EXPECT_EQ(scheduler.period_ms(), 250u);
  std::atomic<int> runs{0};
  std::thread::id where;
  Signal ran;
  const auto start = Clock::now();
  Clock::duration elapsed{};
  scheduler.add_task(1, 50, false, [&] {
    // These two plain variables are written before ran.set() and read after wait() returns, so the
    // Signal's mutex orders the two threads.
    elapsed = Clock::now() - start;
    where = std::this_thread::get_id();
    ++runs;
    ran.set();
  });
  scheduler.start();
  ASSERT_TRUE(ran.wait());
  std::this_thread::sleep_for(120ms);
  EXPECT_EQ(runs, 1);
  EXPECT_GE(elapsed, 50ms);
  EXPECT_NE(where, std::this_thread::get_id());
  EXPECT_EQ(scheduler.task_count(), 0u);
}

TEST(SchedulerTest, RepeatsUntilAllTasksAreRemoved) {
  Scheduler scheduler(10);
  std::atomic<int> runs{0};
  Signal thrice;
  scheduler.start();
  scheduler.add_task(7, 20, true, [&] {
    if (++runs == 3) thrice.set();
  });
  ASSERT_TRUE(thrice.wait());
  scheduler.remove_all_tasks();
  const int seen = runs;
  std::this_thread::sleep_for(80ms);
  // A run already under way during the removal may still be counted, so one more is accepted; a
  // task still repeating every 20 ms would add about four.
  EXPECT_LE(runs - seen, 1) << "a removed repeating task kept running";
}

TEST(SchedulerTest, ATaskAddedWhileStoppedRunsAfterStart) {
  Scheduler scheduler(250);
  Signal ran;
  scheduler.start();
  scheduler.stop();
  EXPECT_FALSE(scheduler.is_started());
  scheduler.add_task(3, 0, false, [&] { ran.set(); });
  // The task is due at once, so 60 ms of silence shows that the stopped state holds it back.
  EXPECT_FALSE(ran.wait(60ms));
  scheduler.start();
  EXPECT_TRUE(ran.wait());
}

TEST(SchedulerTest, ASameIdReplacesTheWaitingTask) {
  Scheduler scheduler(250);
  std::atomic<int> first{0};
  Signal second;
  scheduler.add_task(5, 30, false, [&] { ++first; });
  scheduler.add_task(5, 30, false, [&] { second.set(); });
  scheduler.start();
  ASSERT_TRUE(second.wait());
  std::this_thread::sleep_for(60ms);
  EXPECT_EQ(first, 0);
}

TEST(SchedulerTest, StopAndDestroyFromInsideATaskDoNotDeadlock) {
  auto scheduler = std::make_unique<Scheduler>(250);
  Signal done;
  scheduler->add_task(1, 0, false, [&] {
    scheduler->remove_all_tasks();
    scheduler->stop();
    // Destroys the scheduler while its own task is still running; done belongs to the test and
    // outlives it.
    scheduler.reset();
    done.set();
  });
  scheduler->start();
  EXPECT_TRUE(done.wait());
}

TEST(TimerThreadTest, FiresEveryIntervalFromStartUntilStop) {
  std::mutex lock;
  std::vector<Clock::time_point> fired;
  Signal thrice;
  TimerThread timer(40ms, [&] {
    std::lock_guard guard(lock);
    fired.push_back(Clock::now());
    if (fired.size() == 3) thrice.set();
  });
  const auto start = Clock::now();
  timer.start();
  ASSERT_TRUE(thrice.wait());
  timer.stop();
  EXPECT_FALSE(timer.is_running());
  std::size_t count = 0;
  {
    std::lock_guard guard(lock);
    count = fired.size();
    EXPECT_GE(fired[0] - start, 40ms) << "the first expiry comes one interval after start";
    // The third expiry is due after 3 x 40 ms.
    EXPECT_GE(fired[2] - start, 120ms);
  }
  std::this_thread::sleep_for(100ms);
  std::lock_guard guard(lock);
  EXPECT_EQ(fired.size(), count) << "the timer fired after stop";
}

TEST(TimerThreadTest, StopWaitsForARunningExpiry) {
  std::atomic<bool> inside{false};
  std::atomic<bool> finished{false};
  TimerThread timer(10ms, [&] {
    inside = true;
    std::this_thread::sleep_for(80ms);
    finished = true;
  });
  timer.start();
  while (!inside) std::this_thread::sleep_for(1ms);
  // The callback is inside its 80 ms sleep here, so finished is true only if stop() waited for it.
  timer.stop();
  EXPECT_TRUE(finished);
}

}  // namespace
}  // namespace support
