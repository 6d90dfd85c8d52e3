#include "support/QueueExecutor.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "support/OperationalQueue.h"

namespace support {

// The executor's jobs wait here, keyed by a number; the queue carries only the
// number. A stop takes the waiting jobs out and destroys them at once, so what
// they hold is released with the executor and not when the queue or a timer
// reaches them.
class QueueExecutor::State {
 public:
  uint64_t Keep(Job job) {
    std::lock_guard guard(lock_);
    if (stopped_) return 0;
    const uint64_t id = ++lastId_;
    waiting_.emplace(id, std::move(job));
    return id;
  }

  void Run(uint64_t id) {
    Job job;
    {
      std::lock_guard guard(lock_);
      auto it = waiting_.find(id);
      if (stopped_ || it == waiting_.end()) return;
      job = std::move(it->second);
      waiting_.erase(it);
      runner_ = std::this_thread::get_id();
    }
    job();
    job = nullptr;
    std::lock_guard guard(lock_);
    runner_ = std::thread::id();
    finished_.notify_all();
  }

  void Stop() {
    std::map<uint64_t, Job> dropped;
    {
      std::unique_lock guard(lock_);
      stopped_ = true;
      dropped.swap(waiting_);
      // From inside our own job we do not wait for it.
      finished_.wait(guard, [&] { return runner_ == std::thread::id() || runner_ == std::this_thread::get_id(); });
    }
    // `dropped` is destroyed here, outside the lock.
  }

  bool Stopped() const {
    std::lock_guard guard(lock_);
    return stopped_;
  }

 private:
  mutable std::mutex lock_;
  std::condition_variable finished_;
  std::map<uint64_t, Job> waiting_;
  uint64_t lastId_ = 0;
  bool stopped_ = false;
  std::thread::id runner_;
};

QueueExecutor::QueueExecutor(std::shared_ptr<OperationalQueue> queue)
    : queue_(queue ? std::move(queue) : OperationalQueue::global()), state_(std::make_shared<State>()) {}

QueueExecutor::~QueueExecutor() { stop(); }

bool QueueExecutor::execute(Job job) {
  const uint64_t id = state_->Keep(std::move(job));
  if (id == 0) return false;
  queue_->add([state = state_, id] { state->Run(id); });
  return true;
}

bool QueueExecutor::execute_after(std::chrono::milliseconds delay, Job job) {
  return execute_at(Clock::now() + delay, std::move(job));
}

bool QueueExecutor::execute_at(Clock::time_point when, Job job) {
  const uint64_t id = state_->Keep(std::move(job));
  if (id == 0) return false;
  queue_->add_at(when, [state = state_, id] { state->Run(id); });
  return true;
}

void QueueExecutor::stop() { state_->Stop(); }
bool QueueExecutor::is_stopped() const { return state_->Stopped(); }
const std::shared_ptr<OperationalQueue>& QueueExecutor::queue() const { return queue_; }

}  // namespace support
