/*
 * Checks that jobs given to a QueueExecutor run one at a time and in order, that timed jobs wait
 * for their time, and that stopping or destroying the executor cancels what has not started. An
 * executor posts to an OperationalQueue, which several executors can share; the ordering belongs
 * to the queue, the cancelling to the executor. Jobs run on other threads, so tests collect
 * results in atomics or under a mutex and wait on a Signal before looking at them.
 */
#include "support/QueueExecutor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "support/OperationalQueue.h"
#include "support/ProcessServices.h"
#include "tests/support/TestSignal.h"

namespace support {
namespace {

using namespace std::chrono_literals;

using test::Signal;

class QueueExecutorTest : public ::testing::Test {
 protected:
  // Held for the whole test and released after the locals of the test body, so the threads behind
  // the queues outlive the executors that use them.
  ServiceHandle services_ = acquire_process_services();
};

TEST_F(QueueExecutorTest, RunsJobsInOrderOneAtATime) {
  auto queue = OperationalQueue::create();
  QueueExecutor executor(queue);
  std::mutex lock;
  std::vector<int> order;
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  Signal done;
  constexpr int kJobs = 200;
  for (int i = 0; i < kJobs; ++i) {
    executor.execute([&, i] {
      // fetch_add returns the value before the addition, so anything but 0 means that another job
      // is inside. The yield that follows gives such a job a chance to show up.
      if (inside.fetch_add(1) != 0) overlapped = true;
      std::this_thread::yield();
      {
        std::lock_guard guard(lock);
        order.push_back(i);
      }
      inside.fetch_sub(1);
      // The last job posted signals. In a queue that keeps its order the others have finished by
      // then; otherwise the size or the order checked below is wrong.
      if (i == kJobs - 1) done.set();
    });
  }
  ASSERT_TRUE(done.wait());
  EXPECT_FALSE(overlapped);
  std::lock_guard guard(lock);
  ASSERT_EQ(order.size(), static_cast<size_t>(kJobs));
  for (int i = 0; i < kJobs; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
}

TEST_F(QueueExecutorTest, TwoExecutorsOnOneQueueNeverOverlap) {
  auto queue = OperationalQueue::create();
  QueueExecutor first(queue);
  QueueExecutor second(queue);
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  std::atomic<int> finished{0};
  Signal done;
  auto job = [&] {
    if (inside.fetch_add(1) != 0) overlapped = true;
    // Keeps the job inside long enough for a job of the other executor to collide with it if the
    // two were not serialized.
    std::this_thread::sleep_for(100us);
    inside.fetch_sub(1);
    // The returned value is the count before this job, so the sum reaches 100 in exactly one job,
    // the last of 2 x 50.
    if (finished.fetch_add(1) + 1 == 100) done.set();
  };
  for (int i = 0; i < 50; ++i) {
    first.execute(job);
    second.execute(job);
  }
  ASSERT_TRUE(done.wait());
  EXPECT_FALSE(overlapped);
}

TEST_F(QueueExecutorTest, TimedJobRunsNotBeforeItsTimeAndInDueOrder) {
  QueueExecutor executor(OperationalQueue::create());
  // Taken before the jobs are posted, so the measured times include the whole delay and can be
  // compared with it directly.
  const auto start = std::chrono::steady_clock::now();
  std::mutex lock;
  std::vector<std::pair<int, std::chrono::steady_clock::duration>> runs;
  Signal done;
  auto record = [&](int id) {
    std::lock_guard guard(lock);
    runs.emplace_back(id, std::chrono::steady_clock::now() - start);
    if (runs.size() == 3) done.set();
  };
  // Posted in the reverse of the expected order: the ids must come out as 0, 1, 2, by due time and
  // not by time of posting.
  executor.execute_after(120ms, [&] { record(2); });
  executor.execute_after(60ms, [&] { record(1); });
  executor.execute([&] { record(0); });
  ASSERT_TRUE(done.wait());
  std::lock_guard guard(lock);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].first, 0);
  EXPECT_EQ(runs[1].first, 1);
  EXPECT_EQ(runs[2].first, 2);
  EXPECT_GE(runs[1].second, 60ms);
  EXPECT_GE(runs[2].second, 120ms);
}

TEST_F(QueueExecutorTest, DestroyingCancelsWaitingJobsAndWaitsForTheRunningOne) {
  auto queue = OperationalQueue::create();
  std::atomic<bool> runningFinished{false};
  std::atomic<int> laterRuns{0};
  Signal started;
  auto held = std::make_shared<int>(7);
  // Once the timed job has taken over the shared pointer, its closure is the sole owner. The weak
  // pointer therefore expires exactly when that closure is destroyed.
  std::weak_ptr<int> heldWeak = held;
  {
    QueueExecutor executor(queue);
    executor.execute([&] {
      started.set();
      std::this_thread::sleep_for(100ms);
      runningFinished = true;
    });
    executor.execute([&] { ++laterRuns; });
    // A timed job holding a resource: cancelled and released with the executor.
    executor.execute_after(10min, [&, held = std::move(held)] { ++laterRuns; });
    // The first job must be running before the block ends. Otherwise the destructor could cancel
    // it, and there would be no running job to wait for.
    ASSERT_TRUE(started.wait());
  }
  EXPECT_TRUE(runningFinished) << "the destructor returned while its job still ran";
  EXPECT_TRUE(heldWeak.expired()) << "a cancelled timed job kept what it holds";
  // The queue goes on with other executors' work; the cancelled jobs never run.
  QueueExecutor other(queue);
  Signal flushed;
  // Uses the same queue on purpose. It runs jobs in order, so a cancelled job still waiting there
  // would have run before this one, and no sleep is needed to see that none did.
  other.execute([&] { flushed.set(); });
  ASSERT_TRUE(flushed.wait());
  EXPECT_EQ(laterRuns, 0);
}

TEST_F(QueueExecutorTest, DestroyingFromInsideItsOwnJobCancelsTheRestWithoutWaiting) {
  auto executor = std::make_unique<QueueExecutor>(OperationalQueue::create());
  std::atomic<int> laterRuns{0};
  std::atomic<bool> afterDestroy{false};
  Signal done;
  Signal bothPosted;
  executor->execute([&] {
    // Holds the job until the second one is posted. Without this the executor could be gone while
    // the test still calls execute on it.
    bothPosted.wait();
    executor.reset();  // must neither deadlock nor wait for this very job
    // Uses the captures after the executor is gone, so a running job's closure has to outlive its
    // executor.
    afterDestroy = true;
    done.set();
  });
  executor->execute([&] { ++laterRuns; });
  bothPosted.set();
  ASSERT_TRUE(done.wait()) << "destroying the executor from its own job deadlocked";
  EXPECT_TRUE(afterDestroy);
  // The executor no longer exists to post a closing job, so a short pause gives the second job the
  // chance to run if it was not cancelled.
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(laterRuns, 0);
}

TEST_F(QueueExecutorTest, RefusesJobsAfterStop) {
  QueueExecutor executor(OperationalQueue::create());
  executor.stop();
  EXPECT_TRUE(executor.is_stopped());
  // Refusal is reported through the return value, for immediate and timed jobs alike, so a caller
  // can tell that its job will not run.
  EXPECT_FALSE(executor.execute([] {}));
  EXPECT_FALSE(executor.execute_after(1ms, [] {}));
}

TEST_F(QueueExecutorTest, DispatcherRunsEverythingOnOneThread) {
  QueueExecutor executor(OperationalQueue::dispatcher());
  std::mutex lock;
  std::vector<std::thread::id> threads;
  Signal done;
  for (int i = 0; i < 20; ++i) {
    executor.execute([&, i] {
      std::lock_guard guard(lock);
      threads.push_back(std::this_thread::get_id());
      if (i == 19) done.set();
    });
  }
  ASSERT_TRUE(done.wait());
  std::lock_guard guard(lock);
  for (auto id : threads) EXPECT_EQ(id, threads.front());
  // The jobs must not run on the caller's thread either, which comparing them with one another
  // would not reveal.
  EXPECT_NE(threads.front(), std::this_thread::get_id());
  EXPECT_EQ(OperationalQueue::dispatcher()->name(), "dispatcher");
}

}  // namespace
}  // namespace support
