#pragma once
// The one thread of an object that starts and stops it, again and again (a scheduler, a timer
// thread). Each start opens a new generation, so a thread that was told to stop never serves
// after a later start. The owner keeps its own data under the same lock and waits on the same
// condition.
//
// Threads: any thread may start and stop; a stop from the thread itself does not join it but
// hands it to defer_join (support/ProcessServices.h).

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>

#include "support/ProcessServices.h"

namespace support {

class OwnedThread {
 public:
  OwnedThread() = default;
  OwnedThread(const OwnedThread&) = delete;
  OwnedThread& operator=(const OwnedThread&) = delete;
  ~OwnedThread() { Stop(); }

  // Guards the running flag and the generation, and whatever the owner keeps beside them.
  std::mutex& lock() const { return lock_; }
  // Signalled by a stop; the owner signals it when its own data change.
  std::condition_variable& wake() { return wake_; }

  // Runs `serve(generation)` on a new thread unless one runs. `serve` holds what it uses.
  template <typename Serve>
  void Start(Serve serve) {
    std::lock_guard guard(lock_);
    if (running_) return;
    running_ = true;
    const uint64_t generation = ++generation_;
    thread_ = std::thread([serve = std::move(serve), generation]() mutable { serve(generation); });
  }

  // Tells the thread to end and waits for it.
  void Stop() {
    std::thread thread;
    {
      std::lock_guard guard(lock_);
      if (!running_) return;
      running_ = false;
      ++generation_;
      thread = std::move(thread_);
      wake_.notify_all();
    }
    if (thread.get_id() == std::this_thread::get_id()) {
      defer_join(std::move(thread));  // stopped from its own work: it ends after it
    } else if (thread.joinable()) {
      thread.join();
    }
  }

  bool Running() const {
    std::lock_guard guard(lock_);
    return running_;
  }

  // Under lock(): whether the thread of `generation` is to go on.
  bool Current(uint64_t generation) const { return generation_ == generation; }

 private:
  mutable std::mutex lock_;
  std::condition_variable wake_;
  bool running_ = false;
  uint64_t generation_ = 0;
  std::thread thread_;
};

}  // namespace support
