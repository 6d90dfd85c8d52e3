#include "support/OperationalQueue.h"

#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/Mutex.h"
#include "support/NoDestructor.h"
#include "support/ThreadPool.h"

namespace support {

// The jobs wait here, not in the pool: at most one "turn" of the queue is posted
// to the pool at a time, and each turn runs one job, so no two jobs overlap and
// other queues get their turns between ours.
struct OperationalQueue::Impl : std::enable_shared_from_this<OperationalQueue::Impl> {
  std::shared_ptr<ThreadPool> pool;
  std::string name;
  platform::Mutex lock;
  std::deque<Job> jobs;
  bool scheduled = false;  // a turn is posted to the pool
  // The thread that runs a job of this queue now (no thread_local: a library
  // that is unloaded must leave nothing in the threads of its host).
  std::thread::id runner;

  // One turn posted to the pool; a dropped one unschedules the queue, so that the
  // next add posts a new turn.
  struct Turn {
    std::shared_ptr<Impl> queue;
    bool ran = false;
    explicit Turn(std::shared_ptr<Impl> q) : queue(std::move(q)) {}
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    // The pool drops a turn only when it stops: the jobs that waited are dropped
    // with it, as the pool drops its own.
    ~Turn() {
      if (ran) return;
      std::deque<Job> dropped;
      {
        std::lock_guard guard(queue->lock);
        queue->scheduled = false;
        dropped.swap(queue->jobs);
      }
    }
  };

  // Called without the lock: a pool that is stopping drops the turn at once, and
  // the turn's destructor takes the lock.
  void PostTurn() {
    pool->post([turn = std::make_shared<Turn>(shared_from_this())] {
      turn->ran = true;
      turn->queue->RunOne();
    });
  }

  void Add(Job job) {
    {
      std::lock_guard guard(lock);
      jobs.push_back(std::move(job));
      if (scheduled) return;
      scheduled = true;
    }
    PostTurn();
  }

  void RunOne() {
    Job job;
    {
      std::lock_guard guard(lock);
      if (jobs.empty()) {
        scheduled = false;
        return;
      }
      job = std::move(jobs.front());
      jobs.pop_front();
      runner = std::this_thread::get_id();
    }
    job();
    job = nullptr;  // released while still counted as this queue's turn
    {
      std::lock_guard guard(lock);
      runner = std::thread::id();
      if (jobs.empty()) {
        scheduled = false;
        return;
      }
    }
    PostTurn();
  }
};

OperationalQueue::OperationalQueue(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

OperationalQueue::~OperationalQueue() = default;

std::shared_ptr<OperationalQueue> OperationalQueue::create(std::shared_ptr<ThreadPool> pool, std::string name) {
  auto impl = std::shared_ptr<Impl>(new Impl());
  impl->pool = pool ? std::move(pool) : ThreadPool::global();
  impl->name = std::move(name);
  // The Impl is shared with the turns in flight; the queue object holds one reference.
  return std::shared_ptr<OperationalQueue>(new OperationalQueue(std::move(impl)));
}

std::shared_ptr<OperationalQueue> OperationalQueue::global() {
  static NoDestructor<std::shared_ptr<OperationalQueue>> queue(create(ThreadPool::global(), "global"));
  return *queue;
}

std::shared_ptr<OperationalQueue> OperationalQueue::dispatcher() {
  static NoDestructor<std::shared_ptr<OperationalQueue>> queue(create(ThreadPool::dispatcher_pool(), "dispatcher"));
  return *queue;
}

void OperationalQueue::add(Job job) { impl_->Add(std::move(job)); }

void OperationalQueue::add_at(Clock::time_point when, Job job) {
  impl_->pool->post_at(when, [impl = impl_, job = std::move(job)]() mutable { impl->Add(std::move(job)); });
}

bool OperationalQueue::runs_on_current_thread() const {
  std::lock_guard guard(impl_->lock);
  return impl_->runner == std::this_thread::get_id();
}
const std::string& OperationalQueue::name() const { return impl_->name; }
const std::shared_ptr<ThreadPool>& OperationalQueue::pool() const { return impl_->pool; }

}  // namespace support
