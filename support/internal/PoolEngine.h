#pragma once
// Inside the support library only: the Boost.Asio engine behind a ThreadPool,
// shared with the sockets that run their completions on it.

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <memory>
#include <thread>
#include <vector>

#include "support/ThreadPool.h"

namespace support::internal {

// One run of a pool's threads: made when the pool starts, released when it
// stops. Objects bound to its io_context (sockets, timers) hold it alive.
struct PoolEngine {
  boost::asio::io_context io;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work{io.get_executor()};
  std::vector<std::thread> threads;
};

// The running engine of `pool`, started when needed; empty while the pool is stopping.
std::shared_ptr<PoolEngine> engine_of(ThreadPool& pool);

}  // namespace support::internal
