#pragma once
// Inside the support library only: the Boost.Asio engine behind a ThreadPool,
// shared with the sockets that run their completions on it.

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <memory>
#include <thread>
#include <vector>

#include "platform/Mutex.h"
#include "support/ThreadPool.h"

namespace support::internal {

// One run of a pool's threads: made when the pool starts, released when it
// stops. Objects bound to its io_context (sockets, timers) hold it alive.
struct PoolEngine {
  boost::asio::io_context io;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work{io.get_executor()};
  std::vector<std::thread> threads;

  // The threads start one after another, and end one after another: the threading runtime of the 32-bit
  // Windows build then never finds its own thread-list lock taken by a sibling, so it never makes the kernel
  // event that it would keep after the library is unloaded.
  void Running() {
    std::lock_guard guard(gate);
    ++running;
    changed.notify_all();
  }
  void WaitUntilRunning(unsigned count) {
    std::unique_lock guard(gate);
    changed.wait(guard, [&] { return running >= count; });
  }
  void AllowToEnd(unsigned index) {
    std::lock_guard guard(gate);
    endTurn = index;
    changed.notify_all();
  }
  void WaitForTurnToEnd(unsigned index) {
    std::unique_lock guard(gate);
    changed.wait(guard, [&] { return endTurn == index; });
  }

  platform::Mutex gate;
  platform::ConditionVariable changed;
  unsigned running = 0;
  unsigned endTurn = ~0u;
};

// The running engine of `pool`, started when needed; empty while the pool is stopping.
std::shared_ptr<PoolEngine> engine_of(ThreadPool& pool);

}  // namespace support::internal
