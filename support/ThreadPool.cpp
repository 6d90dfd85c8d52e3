/*
 * Runs posted jobs on threads that share one Boost.Asio context, held in an engine that exists
 * only while the pool runs. Posting fetches the engine, which starts the threads if there are
 * none; stopping takes the engine away, joins its threads and lets a later post build a new one.
 * Private pools own their state, while the two process-wide pools keep it in static storage and
 * register as process services when they start.
 */
#include "support/ThreadPool.h"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <mutex>
#include <utility>

#include "platform/Mutex.h"
#include "support/NoDestructor.h"
#include "support/ProcessServices.h"
#include "support/internal/PoolEngine.h"

namespace support {

using internal::PoolEngine;

struct ThreadPool::Impl final : ProcessService {
  std::string name;
  unsigned threadCount;
  int stopPriority;  // 0: a private pool, not a process service
  platform::Mutex lock;
  std::shared_ptr<PoolEngine> engine;
  bool stopping = false;

  Impl(std::string n, unsigned count, int priority)
      : name(std::move(n)), threadCount(count == 0 ? 1 : count), stopPriority(priority) {}

  // Returns null while a stop is in progress, and callers must check for it. The lock is held
  // through the whole start, so two simultaneous first posts share one set of threads.
  std::shared_ptr<PoolEngine> Engine() {
    std::lock_guard guard(lock);
    if (stopping) return nullptr;
    if (!engine) {
      if (stopPriority > 0) register_process_service(*this, stopPriority);
      auto started = std::make_shared<PoolEngine>();
      for (unsigned i = 0; i < threadCount; ++i) {
        // A raw pointer is enough: stop_and_join() joins every thread before it drops its
        // reference to the engine.
        started->threads.emplace_back([engine = started.get(), index = i, service = stopPriority > 0] {
          if (service) {
            ServiceThreadScope scope;
            Serve(*engine, index);
          } else {
            Serve(*engine, index);
          }
        });
        started->WaitUntilRunning(i + 1);
      }
      engine = std::move(started);
    }
    return engine;
  }

  // run() returns once stop_and_join() stops the context. The thread then waits for its
  // AllowToEnd(), so threads end one by one in index order, each joined before the next is let go.
  static void Serve(PoolEngine& engine, unsigned index) {
    engine.Running();
    engine.io.run();  // blocks in the system's wait while idle
    engine.WaitForTurnToEnd(index);
  }

  bool OwnsCurrentThread() {
    std::lock_guard guard(lock);
    if (!engine) return false;
    const auto self = std::this_thread::get_id();
    for (const auto& thread : engine->threads) {
      if (thread.get_id() == self) return true;
    }
    return false;
  }

  void stop_and_join() override {
    std::shared_ptr<PoolEngine> stopped;
    {
      std::lock_guard guard(lock);
      if (!engine) return;
      stopping = true;
      // Taken out under the lock but joined outside it: a job still running may call post(), which
      // needs the lock, and would otherwise never finish.
      stopped = std::move(engine);
    }
    stopped->work.reset();
    stopped->io.stop();
    for (unsigned i = 0; i < stopped->threads.size(); ++i) {
      stopped->AllowToEnd(i);
      stopped->threads[i].join();
    }
    stopped->threads.clear();
    // Dropping the engine destroys the jobs and timers that did not run, here,
    // unless sockets still hold it.
    stopped.reset();
    // stopping stays set until the dropped jobs are destroyed, so a post() from one of their
    // destructors is dropped too instead of starting new threads.
    std::lock_guard guard(lock);
    stopping = false;
  }
};

ThreadPool::ThreadPool(std::string name, unsigned threadCount)
    : impl_(new Impl(std::move(name), threadCount, 0), ImplDeleter{true}) {}

ThreadPool::ThreadPool(Impl& kept) : impl_(&kept, ImplDeleter{false}) {}

void ThreadPool::ImplDeleter::operator()(Impl* impl) const {
  if (owned) delete impl;
}

ThreadPool::~ThreadPool() { impl_->stop_and_join(); }

std::shared_ptr<ThreadPool> ThreadPool::global() {
  // Built once and never destroyed (see NoDestructor); the shared pointer only
  // hands it out and owns nothing.
  static NoDestructor<Impl> state("global-tp", 4u, 30);
  static NoDestructor<ThreadPool> pool(state.get());
  // Aliases an empty shared pointer: get() is valid, but there is no count and nothing to delete.
  return std::shared_ptr<ThreadPool>(std::shared_ptr<void>(), &pool.get());
}

std::shared_ptr<ThreadPool> ThreadPool::dispatcher_pool() {
  static NoDestructor<Impl> state("dispatcher", 1u, 20);
  static NoDestructor<ThreadPool> pool(state.get());
  return std::shared_ptr<ThreadPool>(std::shared_ptr<void>(), &pool.get());
}

void ThreadPool::post(Job job) {
  auto engine = impl_->Engine();
  if (!engine) return;  // stopping: dropped
  boost::asio::post(engine->io, std::move(job));
}

void ThreadPool::post_at(Clock::time_point when, Job job) {
  auto engine = impl_->Engine();
  if (!engine) return;
  auto timer = std::make_shared<boost::asio::steady_timer>(engine->io, when);
  // The handler holds its own timer, which would otherwise be destroyed, and so cancelled, when
  // this function returns.
  timer->async_wait([timer, job = std::move(job)](const boost::system::error_code& error) {
    if (!error) job();
  });
}

void ThreadPool::stop() { impl_->stop_and_join(); }

const std::string& ThreadPool::name() const { return impl_->name; }
bool ThreadPool::runs_on_current_thread() const { return impl_->OwnsCurrentThread(); }

bool ThreadPool::is_running() const {
  std::lock_guard guard(impl_->lock);
  return impl_->engine != nullptr;
}

namespace internal {
std::shared_ptr<PoolEngine> engine_of(ThreadPool& pool) { return pool.impl().Engine(); }
}  // namespace internal

}  // namespace support
