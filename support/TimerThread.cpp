#include "support/TimerThread.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "support/ProcessServices.h"

namespace support {

class TimerThread::State {
 public:
  using Clock = std::chrono::steady_clock;

  State(std::chrono::milliseconds interval, Expiry onExpiry)
      : interval_(interval.count() < 1 ? std::chrono::milliseconds(1) : interval), onExpiry_(std::move(onExpiry)) {}

  static void Start(const std::shared_ptr<State>& state) {
    std::lock_guard guard(state->lock_);
    if (state->running_) return;
    state->running_ = true;
    const uint64_t generation = ++state->generation_;
    state->thread_ = std::thread([state, generation] { state->Serve(generation); });
  }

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
      defer_join(std::move(thread));
    } else if (thread.joinable()) {
      thread.join();
    }
  }

  bool Running() const {
    std::lock_guard guard(lock_);
    return running_;
  }

 private:
  void Serve(uint64_t generation) {
    auto next = Clock::now() + interval_;
    std::unique_lock guard(lock_);
    for (;;) {
      wake_.wait_until(guard, next, [&] { return generation_ != generation; });
      if (generation_ != generation) return;
      if (Clock::now() < next) continue;
      guard.unlock();
      if (onExpiry_) onExpiry_();
      guard.lock();
      next += interval_;
      if (next < Clock::now()) next = Clock::now() + interval_;
    }
  }

  const std::chrono::milliseconds interval_;
  const Expiry onExpiry_;
  mutable std::mutex lock_;
  std::condition_variable wake_;
  bool running_ = false;
  uint64_t generation_ = 0;
  std::thread thread_;
};

TimerThread::TimerThread(std::chrono::milliseconds interval, Expiry onExpiry)
    : state_(std::make_shared<State>(interval, std::move(onExpiry))) {}
TimerThread::~TimerThread() { stop(); }

void TimerThread::start() { State::Start(state_); }
void TimerThread::stop() { state_->Stop(); }
bool TimerThread::is_running() const { return state_->Running(); }

}  // namespace support
