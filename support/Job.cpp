#include "support/Job.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "support/OperationalQueue.h"

namespace support {

class JobBase::Core : public std::enable_shared_from_this<JobBase::Core> {
 public:
  Core(std::shared_ptr<JobTask> task, std::shared_ptr<OperationalQueue> queue)
      : task_(std::move(task)), queue_(queue ? std::move(queue) : OperationalQueue::global()) {}

  JobState State() const {
    std::lock_guard guard(lock_);
    return state_;
  }

  bool Run(std::function<void()> completion) {
    {
      std::lock_guard guard(lock_);
      if (state_ != JobState::Created) return false;
      state_ = JobState::Running;
      completion_ = std::move(completion);
      // A running job keeps itself (and its task) alive, so a dropped handle does not end it.
      self_ = shared_from_this();
    }
    queue_->add([core = shared_from_this()] { core->Execute(); });
    return true;
  }

  bool Cancel() {
    std::function<void()> dropped;
    {
      std::lock_guard guard(lock_);
      if (state_ != JobState::Running) return false;
      state_ = JobState::Cancelled;
      dropped = std::move(completion_);
      completion_ = nullptr;
    }
    dropped = nullptr;
    if (queue_->runs_on_current_thread()) {
      Stop();
    } else {
      queue_->add([core = shared_from_this()] { core->Stop(); });
    }
    return true;
  }

  void Wait() {
    std::unique_lock guard(lock_);
    if (state_ == JobState::Finished && completionThread_ == std::this_thread::get_id()) return;
    if (state_ == JobState::Cancelled && !stopped_ && queue_->runs_on_current_thread()) {
      // The stop waits behind us on this very queue: run it here instead.
      guard.unlock();
      Stop();
      guard.lock();
    }
    ended_.wait(guard, [&] {
      return state_ == JobState::Created || (state_ == JobState::Finished && delivered_) ||
             (state_ == JobState::Cancelled && stopped_);
    });
  }

 private:
  void Execute() {
    {
      std::lock_guard guard(lock_);
      if (state_ != JobState::Running) return;  // cancelled before it started
      executed_ = true;
    }
    std::weak_ptr<Core> weak = shared_from_this();
    // The done function holds the job weakly: a task that keeps it makes no cycle.
    task_->execute([weak] {
      if (auto core = weak.lock()) core->Done();
    });
  }

  void Done() {
    std::function<void()> completion;
    {
      std::lock_guard guard(lock_);
      if (state_ != JobState::Running) return;
      state_ = JobState::Finished;
      completion = std::move(completion_);
      completion_ = nullptr;
      completionThread_ = std::this_thread::get_id();
    }
    if (completion) completion();
    completion = nullptr;
    End([&] { delivered_ = true; });
  }

  // Runs once, on the job's queue (or inline from there), whoever gets to it first.
  void Stop() {
    bool executed;
    {
      std::lock_guard guard(lock_);
      if (stopClaimed_) return;
      stopClaimed_ = true;
      executed = executed_;
    }
    if (executed) task_->stop();
    End([&] { stopped_ = true; });
  }

  // Marks the end and lets go of the self-reference. The reference is released
  // on the queue, never here: this may run inside the task's own call stack,
  // which must not see its task destroyed under it.
  template <typename Mark>
  void End(Mark mark) {
    std::shared_ptr<Core> self;
    {
      std::lock_guard guard(lock_);
      mark();
      self = std::move(self_);
      self_ = nullptr;
      ended_.notify_all();
    }
    if (self) queue_->add([keep = std::move(self)] {});
  }

  mutable std::mutex lock_;
  mutable std::condition_variable ended_;
  std::shared_ptr<JobTask> task_;
  std::shared_ptr<OperationalQueue> queue_;
  JobState state_ = JobState::Created;
  std::function<void()> completion_;
  std::shared_ptr<Core> self_;
  std::thread::id completionThread_;
  bool executed_ = false;
  bool delivered_ = false;
  bool stopClaimed_ = false;
  bool stopped_ = false;
};

JobBase::JobBase(std::shared_ptr<JobTask> task, std::shared_ptr<OperationalQueue> queue)
    : core_(std::make_shared<Core>(std::move(task), std::move(queue))) {}

JobBase::~JobBase() = default;

JobState JobBase::get_state() const { return core_->State(); }
bool JobBase::cancel() { return core_->Cancel(); }
void JobBase::wait() const { core_->Wait(); }
bool JobBase::run_untyped(std::function<void()> completion) { return core_->Run(std::move(completion)); }

}  // namespace support
