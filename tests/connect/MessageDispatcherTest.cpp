/*
 * Checks that queued jobs run one at a time in queueing order, on a thread of the dispatcher's own
 * after Start(false) or on the calling thread after Start(true). Jobs report into a Record, which
 * the test waits on with a time limit and then compares. Jobs may be queued before or after Start,
 * and a job left over by Stop runs after the next Start. Since jobs capture locals by reference,
 * those locals have to live until the dispatcher has stopped.
 */
#include "client/connect/MessageDispatcher.h"

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace huestream {
namespace {

using namespace std::chrono_literals;

// Records what ran, in order, and lets a test wait for a count.
class Record {
 public:
  void Add(int value) {
    std::lock_guard<std::mutex> lock(mutex_);
    values_.push_back(value);
    changed_.notify_all();
  }
  // The condition looks at the stored values, so values added before the wait count too. Gives
  // false if fewer than `count` have arrived after 5 seconds.
  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, 5s, [&] { return values_.size() >= count; });
  }
  // Returns a copy made under the lock, so the caller can compare it while jobs still add values.
  std::vector<int> Values() {
    std::lock_guard<std::mutex> lock(mutex_);
    return values_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int> values_;
};

TEST(MessageDispatcherTest, JobsQueuedBeforeStartRunInQueueingOrder) {
  MessageDispatcher dispatcher;
  Record record;
  for (int i = 1; i <= 3; ++i) {
    // The number is captured by value, because the loop has moved on by the time the job runs.
    dispatcher.Queue([&record, i] { record.Add(i); });
  }
  dispatcher.Start(false);
  ASSERT_TRUE(record.WaitFor(3));
  dispatcher.Stop();
  EXPECT_EQ(record.Values(), (std::vector<int>{1, 2, 3}));
}

TEST(MessageDispatcherTest, AJobQueuedByAJobRunsAfterThoseAlreadyWaiting) {
  MessageDispatcher dispatcher;
  Record record;
  dispatcher.Queue([&] {
    // Queued before 1 is recorded and yet expected last, which shows that a nested job goes to the
    // end of the queue and is not run on the spot.
    dispatcher.Queue([&] { record.Add(4); });
    record.Add(1);
  });
  dispatcher.Queue([&] { record.Add(2); });
  dispatcher.Queue([&] { record.Add(3); });
  dispatcher.Start(false);
  ASSERT_TRUE(record.WaitFor(4));
  dispatcher.Stop();
  EXPECT_EQ(record.Values(), (std::vector<int>{1, 2, 3, 4}));
}

TEST(MessageDispatcherTest, StartOnItsOwnThreadReturnsOnceThatThreadServes) {
  MessageDispatcher dispatcher;
  dispatcher.Start(false);
  std::promise<std::thread::id> ranOn;
  dispatcher.Queue([&] { ranOn.set_value(std::this_thread::get_id()); });
  auto future = ranOn.get_future();
  ASSERT_EQ(future.wait_for(5s), std::future_status::ready);
  EXPECT_NE(future.get(), std::this_thread::get_id());
  dispatcher.Stop();
}

TEST(MessageDispatcherTest, StopWaitsForTheRunningJobAndLeavesTheRestQueued) {
  MessageDispatcher dispatcher;
  std::promise<void> started;
  std::atomic<bool> finished{false};
  dispatcher.Queue([&] {
    started.set_value();
    std::this_thread::sleep_for(50ms);
    finished = true;
  });
  dispatcher.Start(false);
  // Makes sure the job has begun, so that Stop finds it running and not still in the queue.
  started.get_future().wait();
  dispatcher.Stop();
  EXPECT_TRUE(finished);

  // The stop is made to land while the first job runs: the job waits for the thread that stops.
  Record record;
  dispatcher.Queue([&] {
    // The job joins the thread that calls Stop, so here Stop must return without waiting for the
    // running job. Otherwise each would wait for the other.
    std::thread stopper([&] { dispatcher.Stop(); });
    stopper.join();
    record.Add(1);
  });
  dispatcher.Queue([&] { record.Add(2); });
  // Serves on this thread and returns after the first job, since the stop was already asked for
  // while it ran. The second job stays queued.
  dispatcher.Start(true);
  EXPECT_EQ(record.Values(), (std::vector<int>{1}));

  dispatcher.Start(false);  // the queued job runs once served again
  ASSERT_TRUE(record.WaitFor(2));
  dispatcher.Stop();
  EXPECT_EQ(record.Values(), (std::vector<int>{1, 2}));
}

TEST(MessageDispatcherTest, ServesOnTheCallingThreadUntilStopped) {
  MessageDispatcher dispatcher;
  const auto caller = std::this_thread::get_id();
  std::atomic<bool> ranOnCaller{false};
  // Declared outside the job, so the thread object outlives it and can be joined after Start has
  // returned.
  std::thread stopper;
  dispatcher.Queue([&] { ranOnCaller = std::this_thread::get_id() == caller; });
  dispatcher.Queue([&] {
    // Stop comes from another thread while the loop serves.
    stopper = std::thread([&] { dispatcher.Stop(); });
  });
  dispatcher.Start(true);
  stopper.join();
  EXPECT_TRUE(ranOnCaller);
}

TEST(MessageDispatcherTest, AJobThatThrowsDoesNotEndTheDispatcher) {
  MessageDispatcher dispatcher;
  Record record;
  dispatcher.Queue([] { throw std::runtime_error("job failed"); });
  dispatcher.Queue([&] { record.Add(1); });
  dispatcher.Start(false);
  EXPECT_TRUE(record.WaitFor(1));
  dispatcher.Stop();
}

TEST(MessageDispatcherTest, JobsFromManyThreadsRunOneAtATimeInEachThreadsOrder) {
  MessageDispatcher dispatcher;
  dispatcher.Start(false);
  Record record;
  std::atomic<int> running{0};
  std::atomic<bool> overlapped{false};
  constexpr int kThreads = 4;
  constexpr int kJobs = 200;
  std::vector<std::thread> producers;
  for (int t = 0; t < kThreads; ++t) {
    producers.emplace_back([&, t] {
      for (int j = 0; j < kJobs; ++j) {
        dispatcher.Queue([&, t, j] {
          // fetch_add returns the count before the addition, so anything but 0 means another job
          // is in progress.
          if (running.fetch_add(1) != 0) overlapped = true;
          // Encodes thread and position in one number: thread 2, job 5 gives 405, and 405 / 200
          // gives thread 2 back.
          record.Add(t * kJobs + j);
          running.fetch_sub(1);
        });
      }
    });
  }
  for (auto& producer : producers) {
    producer.join();
  }
  ASSERT_TRUE(record.WaitFor(kThreads * kJobs));
  dispatcher.Stop();
  EXPECT_FALSE(overlapped);
  // Starts at -1 because the first value of thread 0 is 0 and has to count as greater.
  std::vector<int> lastOf(kThreads, -1);
  for (int value : record.Values()) {
    const int thread = value / kJobs;
    EXPECT_GT(value, lastOf[thread]);
    lastOf[thread] = value;
  }
}

TEST(MessageDispatcherTest, DestroyingAStartedDispatcherStopsItsThread) {
  Record record;
  {
    // The inner scope destroys the dispatcher without a call to Stop. The record lives outside it
    // and so outlasts the job that refers to it.
    MessageDispatcher dispatcher;
    dispatcher.Start(false);
    dispatcher.Queue([&] { record.Add(1); });
    ASSERT_TRUE(record.WaitFor(1));
  }
  SUCCEED();
}

}  // namespace
}  // namespace huestream
