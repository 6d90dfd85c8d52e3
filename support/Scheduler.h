#pragma once
// A timer scheduler: tasks run after a delay, once or repeatedly, on the
// scheduler's own thread, one at a time.
//
// The thread starts with start() and is joined by stop() or the destructor.
// While no task is due it sleeps until the next due time; it never polls. A
// task added while stopped waits and runs after the next start(). Adding a task
// with the id of a task that waits replaces that task.
//
// Every operation may be called from any thread, also from inside a task;
// stop() and the destructor called from inside a task do not wait for that
// task (the thread is joined later, see defer_join in support/ProcessServices.h).

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "support/NonCopyableBase.h"

namespace support {

class Scheduler : public NonCopyableBase {
 public:
  using Task = std::function<void()>;

  // `periodMs` is the scheduler's tick: due tasks run at most one tick late
  // when the thread is busy; 0 is taken as 1.
  explicit Scheduler(uint32_t periodMs);
  ~Scheduler();  // stop(); tasks not run are dropped

  void start();
  // Ends the thread after the running task; tasks stay and run after a start().
  void stop();
  // Drops every waiting task (a running task finishes).
  void remove_all_tasks();
  // Runs `task` `delayMs` from now; with `repeat`, again every `delayMs` after
  // that (a repeating task with delay 0 is run every tick).
  void add_task(uint32_t id, uint32_t delayMs, bool repeat, Task task);

  [[nodiscard]] uint32_t period_ms() const;
  [[nodiscard]] bool is_started() const;
  [[nodiscard]] std::size_t task_count() const;

  class State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace support
