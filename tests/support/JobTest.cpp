#include "support/Job.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "support/OperationalQueue.h"
#include "support/ProcessServices.h"
#include "tests/support/TestSignal.h"

namespace support {
namespace {

using namespace std::chrono_literals;
using test::Signal;

// A task whose end the test decides: it keeps the done function until told.
class ManualTask : public JobTask {
 public:
  void execute(std::function<void()> done) override {
    {
      std::lock_guard guard(lock_);
      done_ = std::move(done);
      executeThread_ = std::this_thread::get_id();
    }
    ++executeCalls;
    executed.set();
  }
  void stop() override {
    ++stopCalls;
    stopped.set();
  }
  void finish() {
    std::function<void()> done;
    {
      std::lock_guard guard(lock_);
      done = done_;
    }
    if (done) done();
  }

  std::atomic<int> executeCalls{0};
  std::atomic<int> stopCalls{0};
  Signal executed;
  Signal stopped;

 private:
  std::mutex lock_;
  std::function<void()> done_;
  std::thread::id executeThread_;
};

// A task that ends inside its own execute.
class ImmediateTask : public JobTask {
 public:
  void execute(std::function<void()> done) override {
    result = 42;
    done();
    done();  // a second call must do nothing
  }
  int result = 0;
};

class JobTest : public ::testing::Test {
 protected:
  ServiceHandle services_ = acquire_process_services();
};

TEST_F(JobTest, DeliversTheCompletionOnceWithTheTask) {
  Job<ImmediateTask> job(std::make_shared<ImmediateTask>());
  EXPECT_EQ(job.get_state(), JobState::Created);
  std::atomic<int> completions{0};
  Signal completed;
  ASSERT_TRUE(job.run([&](ImmediateTask& task) {
    EXPECT_EQ(task.result, 42);
    ++completions;
    completed.set();
  }));
  ASSERT_TRUE(completed.wait());
  job.wait();
  EXPECT_EQ(job.get_state(), JobState::Finished);
  EXPECT_EQ(completions, 1);
  EXPECT_FALSE(job.run({})) << "a job runs once";
  EXPECT_FALSE(job.cancel()) << "a finished job cannot be cancelled";
}

TEST_F(JobTest, IsRunningFromRunUntilTheTaskIsDone) {
  auto task = std::make_shared<ManualTask>();
  Job<ManualTask> job(task);
  Signal completed;
  ASSERT_TRUE(job.run([&](ManualTask&) { completed.set(); }));
  EXPECT_EQ(static_cast<int>(job.get_state()), 1);
  ASSERT_TRUE(task->executed.wait());
  EXPECT_TRUE(job.is_running());
  task->finish();
  ASSERT_TRUE(completed.wait());
  EXPECT_EQ(job.get_state(), JobState::Finished);
}

TEST_F(JobTest, CancelStopsTheTaskAndSuppressesTheCompletion) {
  auto task = std::make_shared<ManualTask>();
  Job<ManualTask> job(task);
  std::atomic<int> completions{0};
  ASSERT_TRUE(job.run([&](ManualTask&) { ++completions; }));
  ASSERT_TRUE(task->executed.wait());
  ASSERT_TRUE(job.cancel());
  EXPECT_FALSE(job.cancel()) << "only a running job can be cancelled";
  job.wait();  // returns once stop has run, though the task never calls done
  EXPECT_EQ(task->stopCalls, 1);
  EXPECT_EQ(job.get_state(), JobState::Cancelled);
  task->finish();  // a late done delivers nothing
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(completions, 0);
}

TEST_F(JobTest, CancelBeforeExecuteNeverStartsTheTask) {
  // Hold the queue busy so that the job's execute waits behind it.
  auto queue = OperationalQueue::create();
  Signal release;
  Signal blocking;
  queue->add([&] {
    blocking.set();
    release.wait();
  });
  ASSERT_TRUE(blocking.wait());
  auto task = std::make_shared<ManualTask>();
  Job<ManualTask> job(task, queue);
  ASSERT_TRUE(job.run({}));
  ASSERT_TRUE(job.cancel());
  release.set();
  job.wait();
  EXPECT_EQ(task->executeCalls, 0);
  EXPECT_EQ(task->stopCalls, 0);
}

TEST_F(JobTest, WaitOnTheJobsOwnQueueRunsThePendingStopInsteadOfDeadlocking) {
  auto queue = OperationalQueue::create();
  auto task = std::make_shared<ManualTask>();
  Job<ManualTask> job(task, queue);
  ASSERT_TRUE(job.run({}));
  ASSERT_TRUE(task->executed.wait());
  Signal cancelled;
  Signal waited;
  std::atomic<int> stopsSeenAfterWait{-1};
  queue->add([&] {
    cancelled.wait();
    job.wait();  // the stop is queued behind this very job
    stopsSeenAfterWait = task->stopCalls.load();
    waited.set();
  });
  ASSERT_TRUE(job.cancel());
  cancelled.set();
  ASSERT_TRUE(waited.wait()) << "wait on the job's own queue deadlocked";
  EXPECT_EQ(stopsSeenAfterWait, 1);
  job.wait();
  EXPECT_EQ(task->stopCalls, 1) << "the queued stop ran a second time";
}

TEST_F(JobTest, ADroppedHandleDoesNotEndTheJob) {
  auto task = std::make_shared<ManualTask>();
  Signal completed;
  {
    Job<ManualTask> job(task);
    ASSERT_TRUE(job.run([&](ManualTask&) { completed.set(); }));
  }
  ASSERT_TRUE(task->executed.wait());
  task->finish();
  EXPECT_TRUE(completed.wait());
}

TEST_F(JobTest, ACompletionHoldingItsJobMakesNoLastingCycle) {
  auto job = std::make_shared<Job<ImmediateTask>>(std::make_shared<ImmediateTask>());
  std::weak_ptr<Job<ImmediateTask>> weak = job;
  Signal completed;
  ASSERT_TRUE(job->run([job, &completed](ImmediateTask&) { completed.set(); }));
  ASSERT_TRUE(completed.wait());
  job->wait();
  job.reset();
  // The completion (and the job it holds) is released once delivered, on the queue.
  for (int i = 0; i < 200 && !weak.expired(); ++i) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(weak.expired());
}

TEST_F(JobTest, WaitInsideTheCompletionReturns) {
  auto job = std::make_shared<Job<ImmediateTask>>(std::make_shared<ImmediateTask>());
  Signal completed;
  ASSERT_TRUE(job->run([&](ImmediateTask&) {
    job->wait();  // must not wait for itself
    completed.set();
  }));
  EXPECT_TRUE(completed.wait());
  job->wait();
}

}  // namespace
}  // namespace support
