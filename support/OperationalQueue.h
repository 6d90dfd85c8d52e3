#pragma once
// An operational queue runs its jobs one at a time, in the order they were
// added, on the threads of a pool; no two of its jobs ever run at the same time.
// Timed jobs join the queue when they are due.
//
// Jobs are normally added through a QueueExecutor, which can cancel its own.
// add() may be called from any thread, also from one of the queue's jobs.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace support {

class ThreadPool;

class OperationalQueue : public std::enable_shared_from_this<OperationalQueue> {
 public:
  using Job = std::function<void()>;
  using Clock = std::chrono::steady_clock;

  // A queue over `pool` (the global pool when empty).
  [[nodiscard]] static std::shared_ptr<OperationalQueue> create(std::shared_ptr<ThreadPool> pool = {},
                                                                std::string name = {});

  // The global operational queue over "global-tp".
  [[nodiscard]] static std::shared_ptr<OperationalQueue> global();

  // The global dispatcher: the single-thread queue "dispatcher", on a pool of
  // one thread of its own (a process service, stopped after the HTTP transport).
  [[nodiscard]] static std::shared_ptr<OperationalQueue> dispatcher();

  OperationalQueue(const OperationalQueue&) = delete;
  OperationalQueue& operator=(const OperationalQueue&) = delete;
  ~OperationalQueue();

  // Appends a job; it runs after every job added before it.
  void add(Job job);
  // Appends a job when `when` has come.
  void add_at(Clock::time_point when, Job job);

  // True on a thread that is running one of this queue's jobs right now.
  [[nodiscard]] bool runs_on_current_thread() const;

  [[nodiscard]] const std::string& name() const;
  [[nodiscard]] const std::shared_ptr<ThreadPool>& pool() const;

  struct Impl;

 private:
  explicit OperationalQueue(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> impl_;
};

}  // namespace support
