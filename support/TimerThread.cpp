/*
 * Calls a function at a steady rate on a thread of its own. The thread shares ownership of the
 * state, so the state survives a TimerThread destroyed from inside the function.
 */
#include "support/TimerThread.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "support/OwnedThread.h"

namespace support {

class TimerThread::State {
 public:
  using Clock = std::chrono::steady_clock;

  // An interval below 1 ms is raised to 1 ms, so the loop cannot spin without sleeping.
  State(std::chrono::milliseconds interval, Expiry onExpiry)
      : interval_(interval.count() < 1 ? std::chrono::milliseconds(1) : interval), onExpiry_(std::move(onExpiry)) {}

  static void Start(const std::shared_ptr<State>& state) {
    state->worker_.Start([state](uint64_t generation) { state->Serve(generation); });
  }

  void Stop() { worker_.Stop(); }

  bool Running() const { return worker_.Running(); }

 private:
  void Serve(uint64_t generation) {
    auto next = Clock::now() + interval_;
    std::unique_lock guard(worker_.lock());
    for (;;) {
      worker_.wake().wait_until(guard, next, [&] { return !worker_.Current(generation); });
      if (!worker_.Current(generation)) return;
      if (Clock::now() < next) continue;
      // Released so that the function can call stop(), which the next pass notices.
      guard.unlock();
      if (onExpiry_) onExpiry_();
      guard.lock();
      next += interval_;
      // With 100 ms, a call from 100 to 130 is followed by one at 200; a call from 100 to 350 by
      // one at 450, without catching up.
      if (next < Clock::now()) next = Clock::now() + interval_;
    }
  }

  const std::chrono::milliseconds interval_;
  const Expiry onExpiry_;
  OwnedThread worker_;
};

TimerThread::TimerThread(std::chrono::milliseconds interval, Expiry onExpiry)
    : state_(std::make_shared<State>(interval, std::move(onExpiry))) {}
TimerThread::~TimerThread() { stop(); }

void TimerThread::start() { State::Start(state_); }
void TimerThread::stop() { state_->Stop(); }
bool TimerThread::is_running() const { return state_->Running(); }

}  // namespace support
