#pragma once
// Posts jobs to an operational queue and owns them until they have run: jobs
// run in the order posted, one at a time; timed jobs run at their time.
//
// Destroying the executor (or stop()) cancels every job it posted that has not
// started, timed ones included, and waits for the one that is running. Called
// from inside one of its own jobs, it does not wait for that job (which goes on
// to its end) but still cancels the rest. After stop() nothing posted runs.
//
// execute() may be called from any thread; stop() and the destructor from any
// thread too.

#include <chrono>
#include <functional>
#include <memory>

#include "support/NonCopyableBase.h"

namespace support {

class OperationalQueue;

class QueueExecutor : public NonCopyableBase {
 public:
  using Job = std::function<void()>;
  using Clock = std::chrono::steady_clock;

  // An executor on `queue` (the global operational queue when empty).
  explicit QueueExecutor(std::shared_ptr<OperationalQueue> queue = {});
  ~QueueExecutor();

  // Posts a job. Returns false (and drops the job) after stop().
  bool execute(Job job);
  // Posts a job to run once `delay` has passed.
  bool execute_after(std::chrono::milliseconds delay, Job job);
  // Posts a job to run at `when` (on the monotonic clock).
  bool execute_at(Clock::time_point when, Job job);

  // Cancels what has not started and waits for a running job (see above).
  void stop();
  [[nodiscard]] bool is_stopped() const;

  [[nodiscard]] const std::shared_ptr<OperationalQueue>& queue() const;

  class State;

 private:
  std::shared_ptr<OperationalQueue> queue_;
  std::shared_ptr<State> state_;
};

}  // namespace support
