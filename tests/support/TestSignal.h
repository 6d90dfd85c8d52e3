#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace support::test {

// A latch that a test waits on with a limit, so a fault fails instead of hanging.
class Signal {
 public:
  void set() {
    std::lock_guard guard(lock_);
    set_ = true;
    changed_.notify_all();
  }
  bool wait(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, limit, [&] { return set_; });
  }
  bool is_set() {
    std::lock_guard guard(lock_);
    return set_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool set_ = false;
};

}  // namespace support::test
