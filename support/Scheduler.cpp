#include "support/Scheduler.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "support/OwnedThread.h"

namespace support {

class Scheduler::State {
 public:
  using Clock = std::chrono::steady_clock;

  explicit State(uint32_t periodMs) : period_(periodMs == 0 ? 1 : periodMs) {}

  struct Entry {
    Clock::time_point due;
    std::chrono::milliseconds delay;
    bool repeat;
    Task task;
  };

  static void Start(const std::shared_ptr<State>& state) {
    state->worker_.Start([state](uint64_t generation) { state->Serve(generation); });
  }

  void Stop() { worker_.Stop(); }

  void RemoveAll() {
    std::map<uint32_t, Entry> dropped;
    std::lock_guard guard(worker_.lock());
    dropped.swap(tasks_);
    worker_.wake().notify_all();
  }

  void Add(uint32_t id, uint32_t delayMs, bool repeat, Task task) {
    Entry entry{Clock::now() + std::chrono::milliseconds(delayMs), std::chrono::milliseconds(delayMs), repeat,
                std::move(task)};
    Task replaced;
    std::lock_guard guard(worker_.lock());
    auto [it, inserted] = tasks_.try_emplace(id, std::move(entry));
    if (!inserted) {
      replaced = std::move(it->second.task);
      it->second = std::move(entry);
    }
    worker_.wake().notify_all();
  }

  uint32_t Period() const { return period_; }
  bool Started() const { return worker_.Running(); }
  std::size_t Count() const {
    std::lock_guard guard(worker_.lock());
    return tasks_.size();
  }

 private:
  void Serve(uint64_t generation) {
    std::unique_lock guard(worker_.lock());
    for (;;) {
      if (!worker_.Current(generation)) return;
      auto next = tasks_.end();
      for (auto it = tasks_.begin(); it != tasks_.end(); ++it) {
        if (next == tasks_.end() || it->second.due < next->second.due) next = it;
      }
      if (next == tasks_.end()) {
        worker_.wake().wait(guard);  // nothing to do: sleep until something changes
        continue;
      }
      if (next->second.due > Clock::now()) {
        // A copy: the entry may go while the lock is released in the wait.
        const Clock::time_point due = next->second.due;
        worker_.wake().wait_until(guard, due);
        continue;
      }
      Task task;
      if (next->second.repeat) {
        const auto step = std::max(next->second.delay, std::chrono::milliseconds(period_));
        next->second.due = std::max(next->second.due + step, Clock::now());
        task = next->second.task;
      } else {
        task = std::move(next->second.task);
        tasks_.erase(next);
      }
      guard.unlock();
      task();
      task = nullptr;
      guard.lock();
    }
  }

  const uint32_t period_;
  std::map<uint32_t, Entry> tasks_;
  OwnedThread worker_;
};

Scheduler::Scheduler(uint32_t periodMs) : state_(std::make_shared<State>(periodMs)) {}
Scheduler::~Scheduler() {
  stop();
  remove_all_tasks();
}

void Scheduler::start() { State::Start(state_); }
void Scheduler::stop() { state_->Stop(); }
void Scheduler::remove_all_tasks() { state_->RemoveAll(); }
void Scheduler::add_task(uint32_t id, uint32_t delayMs, bool repeat, Task task) {
  state_->Add(id, delayMs, repeat, std::move(task));
}
uint32_t Scheduler::period_ms() const { return state_->Period(); }
bool Scheduler::is_started() const { return state_->Started(); }
std::size_t Scheduler::task_count() const { return state_->Count(); }

}  // namespace support
