// A library that uses the process-wide threads the way a client does, so that a
// test can load and unload it over and over.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "support/OperationalQueue.h"
#include "support/ProcessServices.h"
#include "support/QueueExecutor.h"
#include "support/Scheduler.h"
#include "support/SocketUdp.h"

namespace {

using namespace std::chrono_literals;

class Latch {
 public:
  void set() {
    std::lock_guard guard(lock_);
    set_ = true;
    changed_.notify_all();
  }
  bool wait() {
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, 5s, [&] { return set_; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool set_ = false;
};

}  // namespace

// 0 when the pool, the dispatcher, a timed job, the scheduler and a socket's
// asynchronous receive all worked; a step number otherwise. Everything is
// released (the last service handle included) before it returns.
extern "C" int kv_unload_probe_run() {
  support::ServiceHandle services = support::acquire_process_services();
  Latch pooled;
  Latch dispatched;
  Latch timed;
  Latch scheduled;
  Latch received;
  support::QueueExecutor onPool(support::OperationalQueue::global());
  support::QueueExecutor onDispatcher(support::OperationalQueue::dispatcher());
  onPool.execute([&] { pooled.set(); });
  onDispatcher.execute([&] { dispatched.set(); });
  onPool.execute_after(5ms, [&] { timed.set(); });
  support::Scheduler scheduler(250);
  scheduler.add_task(1, 1, false, [&] { scheduled.set(); });
  scheduler.start();

  support::SocketUdp receiver(support::Endpoint{"127.0.0.1", 0});
  support::SocketUdp sender(support::Endpoint{"127.0.0.1", 0});
  if (receiver.bind() != 0 || sender.bind() != 0) return 1;
  std::string data;
  if (!receiver.async_receive(64, [&](const support::SocketError& error, std::string bytes) {
        if (!error) data = std::move(bytes);
        received.set();
      })) {
    return 2;
  }
  if (sender.send_to("probe", 5, receiver.local_endpoint()) != 5) return 3;
  if (!pooled.wait()) return 4;
  if (!dispatched.wait()) return 5;
  if (!timed.wait()) return 6;
  if (!scheduled.wait()) return 7;
  if (!received.wait() || data != "probe") return 8;
  return 0;
}
