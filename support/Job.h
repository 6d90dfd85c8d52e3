#pragma once
// A job runs one JobTask on an operational queue and delivers a completion.
//
// States: Created (0), Running (1), Finished (2), Cancelled (3).
// - run(): Created -> Running; the task's execute() is posted to the job's queue
//   (the global operational queue by default). False when not Created.
// - When the task calls done while Running: Finished, then the completion runs on
//   the thread that called done. A done after a cancel delivers nothing.
// - cancel(): Running -> Cancelled and the task's stop() is run on the job's
//   queue (at once when called on that queue); false in any other state. The
//   completion is then never delivered.
// - wait(): blocks until Finished with the completion returned, or Cancelled with
//   stop() returned (or execute() never called). Returns at once when called from
//   inside the completion; called on the job's queue while the stop still waits
//   there, it runs the stop itself first.
//
// The Job object is a handle: destroying it cancels nothing; the queue keeps
// the task alive until execute() has run and the task until done or stop. The
// completion is released once delivered or cancelled, so a completion that holds
// the job's owner makes no lasting cycle.
//
// Every operation may be called from any thread.

#include <functional>
#include <memory>
#include <utility>

#include "support/JobTask.h"

namespace support {

class OperationalQueue;

enum class JobState : int { Created = 0, Running = 1, Finished = 2, Cancelled = 3 };

class JobBase {
 public:
  JobBase(const JobBase&) = delete;
  JobBase& operator=(const JobBase&) = delete;
  ~JobBase();

  [[nodiscard]] JobState get_state() const;
  [[nodiscard]] bool is_running() const { return get_state() == JobState::Running; }
  bool cancel();
  void wait() const;

  class Core;

 protected:
  JobBase(std::shared_ptr<JobTask> task, std::shared_ptr<OperationalQueue> queue);
  bool run_untyped(std::function<void()> completion);

 private:
  std::shared_ptr<Core> core_;
};

template <typename T>
class Job : public JobBase {
 public:
  // A job over `task` on `queue` (the global operational queue when empty).
  explicit Job(std::shared_ptr<T> task, std::shared_ptr<OperationalQueue> queue = {})
      : JobBase(task, std::move(queue)), task_(std::move(task)) {}

  // Starts the job; `completion` receives the task. See above.
  bool run(std::function<void(T&)> completion = {}) {
    return run_untyped([task = task_, completion = std::move(completion)]() {
      if (completion) completion(*task);
    });
  }

  [[nodiscard]] T& get_task() const { return *task_; }
  [[nodiscard]] const std::shared_ptr<T>& task_pointer() const { return task_; }

 private:
  std::shared_ptr<T> task_;
};

}  // namespace support
