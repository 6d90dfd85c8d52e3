#pragma once
// A pool of worker threads that runs posted functions, and the process-wide
// pool "global-tp" of 4 threads.
//
// Threads start at the first post, not at construction. Idle threads block in
// the system's wait; they do not poll. post() and post_at() may be called from
// any thread, also from a job. Jobs must not throw; one that does ends the
// process (std::terminate), as an escaped exception would.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace support {

template <typename T>
class NoDestructor;

class ThreadPool {
 public:
  using Job = std::function<void()>;
  using Clock = std::chrono::steady_clock;

  // A private pool: its threads are joined by stop() or the destructor, which
  // must not run on one of them.
  ThreadPool(std::string name, unsigned threadCount);
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;
  ~ThreadPool();

  // "global-tp", 4 threads, a process service (support/ProcessServices.h): its
  // threads are joined when the last ServiceHandle goes, and start again on the
  // next post. Never empty.
  [[nodiscard]] static std::shared_ptr<ThreadPool> global();

  // The one thread behind the "dispatcher" queue (OperationalQueue::dispatcher()),
  // a process service like "global-tp". Never empty.
  [[nodiscard]] static std::shared_ptr<ThreadPool> dispatcher_pool();

  // Runs `job` on one of the threads, starting them when needed.
  void post(Job job);

  // Runs `job` at or soon after `when`. Dropped, not run, when the pool stops
  // first. Cancelling is the caller's matter (see QueueExecutor).
  void post_at(Clock::time_point when, Job job);

  // Stops and joins the threads; jobs and timers not yet started are dropped.
  // A later post starts the pool again. Must not be called on a pool thread.
  void stop();

  [[nodiscard]] const std::string& name() const;
  // True on one of this pool's threads.
  [[nodiscard]] bool runs_on_current_thread() const;
  // True while threads are running.
  [[nodiscard]] bool is_running() const;

  struct Impl;
  // For the support library's own sockets and timers.
  [[nodiscard]] Impl& impl() { return *impl_; }

 private:
  // A private pool owns its state; the process-wide pools keep theirs in static storage, so that nothing of
  // them stays allocated when the library is unloaded.
  struct ImplDeleter {
    bool owned = true;
    void operator()(Impl* impl) const;
  };
  friend class NoDestructor<ThreadPool>;
  explicit ThreadPool(Impl& kept);
  std::unique_ptr<Impl, ImplDeleter> impl_;
};

}  // namespace support
