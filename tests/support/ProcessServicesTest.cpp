/*
 * Checks that the shared thread pool and the dispatcher live exactly as long as somebody holds a
 * ServiceHandle. Tests acquire a handle, run jobs so that the threads really exist, release it,
 * and compare the thread count of the process with the one taken before. An ordinary last release
 * has joined the threads by the time it returns. When it happens on a service thread, the stop
 * completes elsewhere and has to be waited for with wait_for_process_services_idle.
 */
#include "support/ProcessServices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/ProcessInfo.h"
#include "support/OperationalQueue.h"
#include "support/QueueExecutor.h"
#include "support/ThreadPool.h"
#include "tests/support/TestSignal.h"

namespace support {
namespace {

using namespace std::chrono_literals;
using test::Signal;

// Runs one job on the global pool and one on the dispatcher, so both have threads.
void UseBothServices() {
  QueueExecutor onPool(OperationalQueue::global());
  QueueExecutor onDispatcher(OperationalQueue::dispatcher());
  Signal pool;
  Signal dispatcher;
  onPool.execute([&] { pool.set(); });
  onDispatcher.execute([&] { dispatcher.set(); });
  // A failed ASSERT returns from this helper alone; the calling test continues and reports its own
  // checks as well.
  ASSERT_TRUE(pool.wait());
  ASSERT_TRUE(dispatcher.wait());
}

// Every test here starts and ends with no handle held by anyone.
class ProcessServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The thread counts below mean something only from an idle start. A fatal failure here keeps
    // the test body from running.
    ASSERT_EQ(process_service_use_count(), 0);
    ASSERT_TRUE(wait_for_process_services_idle(5s));
    // A sanitizer's runtime starts a thread of its own with the process's first
    // thread; let that happen before threads are counted.
    std::thread([] {}).join();
  }
};

TEST_F(ProcessServicesTest, LastReleaseJoinsThePoolAndDispatcherAndTheyStartAgain) {
  const int before = platform::ProcessThreadCount();
  // Repeated so that the services are also started again after a complete stop, twice.
  for (int round = 0; round < 3; ++round) {
    {
      ServiceHandle first = acquire_process_services();
      ServiceHandle second = first;  // a copy is another use
      UseBothServices();
      EXPECT_TRUE(ThreadPool::global()->is_running());
      EXPECT_TRUE(ThreadPool::dispatcher_pool()->is_running());
      EXPECT_EQ(platform::ProcessThreadCount(), before + 5) << "4 pool threads and the dispatcher";
      first.reset();
      EXPECT_TRUE(ThreadPool::global()->is_running()) << "a use is still held";
    }
    // Checked without waiting: the last handle went out of scope at the brace above, and that
    // release must already have joined the threads.
    EXPECT_FALSE(ThreadPool::global()->is_running());
    EXPECT_FALSE(ThreadPool::dispatcher_pool()->is_running());
    EXPECT_EQ(platform::ProcessThreadCount(), before) << "threads left after the last release, round " << round;
  }
}

TEST_F(ProcessServicesTest, LastReleaseOnAServiceThreadIsReapedElsewhere) {
  const int before = platform::ProcessThreadCount();
  Signal released;
  {
    // The handle is wrapped in a shared pointer that is moved into the job below, so that no use
    // remains on this thread.
    auto handle = std::make_shared<ServiceHandle>(acquire_process_services());
    UseBothServices();
    QueueExecutor executor(OperationalQueue::dispatcher());
    // The job owns the last use: it is released on the dispatcher thread itself.
    executor.execute([&released, owned = std::move(handle)]() mutable {
      // This runs on the dispatcher's own thread. A thread cannot join itself, so the release must
      // return here and leave the joining to another thread.
      owned.reset();
      released.set();
    });
    // Waited for inside the block, because the executor's destructor at its end would cancel a job
    // that has not started.
    ASSERT_TRUE(released.wait());
  }
  ASSERT_TRUE(wait_for_process_services_idle(5s));
  EXPECT_FALSE(ThreadPool::dispatcher_pool()->is_running());
  EXPECT_FALSE(ThreadPool::global()->is_running());
  EXPECT_EQ(platform::ProcessThreadCount(), before);
}

TEST_F(ProcessServicesTest, UsesAndReleasesFromManyThreadsAtOnceLeaveNothingRunning) {
  const int before = platform::ProcessThreadCount();
  std::atomic<int> failures{0};
  std::vector<std::thread> users;
  // Six threads make 40 uses each, 240 in total. The count can fall to zero in one thread while
  // another acquires, so stops and starts overlap.
  for (int t = 0; t < 6; ++t) {
    users.emplace_back([&failures] {
      for (int i = 0; i < 40; ++i) {
        ServiceHandle handle = acquire_process_services();
        QueueExecutor onPool(OperationalQueue::global());
        QueueExecutor onDispatcher(OperationalQueue::dispatcher());
        Signal pool;
        Signal dispatcher;
        onPool.execute([&] { pool.set(); });
        onDispatcher.execute([&] { dispatcher.set(); });
        // Counted in an atomic and checked after the threads are joined, so the verdict is given
        // once, on the test's own thread.
        if (!pool.wait() || !dispatcher.wait()) ++failures;
      }
    });
  }
  for (auto& user : users) user.join();
  EXPECT_EQ(failures, 0) << "a job posted while holding a handle never ran";
  ASSERT_TRUE(wait_for_process_services_idle(5s));
  EXPECT_FALSE(ThreadPool::global()->is_running());
  EXPECT_EQ(platform::ProcessThreadCount(), before);
}

TEST_F(ProcessServicesTest, DeferredThreadsAreJoinedByTheNextStop) {
  std::atomic<bool> ended{false};
  std::thread worker([&] { ended = true; });
  // Hands over the ownership of the thread. A std::thread that is destroyed while still joinable
  // ends the process, so somebody has to join it.
  defer_join(std::move(worker));
  { ServiceHandle handle = acquire_process_services(); }
  // Checked before the wait below: the release in the line above must itself have joined the
  // deferred thread.
  EXPECT_TRUE(ended);
  EXPECT_TRUE(wait_for_process_services_idle(1s));
}

TEST_F(ProcessServicesTest, IdleServiceThreadsDoNotPoll) {
  ServiceHandle handle = acquire_process_services();
  UseBothServices();
  // Let start-up settle, then measure a quiet second.
  std::this_thread::sleep_for(50ms);
  // CPU time, not wall time: threads that sleep until they are woken add almost nothing to it,
  // while threads that wake up regularly to look for work do. The bound of 20 ms is 2 percent of
  // the second measured.
  const auto before = platform::ProcessCpuTime();
  std::this_thread::sleep_for(1s);
  const auto used = platform::ProcessCpuTime() - before;
  RecordProperty("idle_cpu_us", static_cast<int>(std::chrono::duration_cast<std::chrono::microseconds>(used).count()));
  EXPECT_LT(used, 20ms) << "idle threads used " << std::chrono::duration_cast<std::chrono::microseconds>(used).count()
                        << " us of CPU in one second";
}

}  // namespace
}  // namespace support
