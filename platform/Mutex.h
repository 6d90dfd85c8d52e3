#pragma once
// A mutex and a condition variable that own no kernel object (Windows: a slim reader/writer lock and a
// condition variable over it; POSIX: the standard types). The threading runtime's own primitives make
// kernel objects when first contended or waited on and free them only when destroyed; these suit the
// process-wide objects that are never destroyed, whose kernel objects would otherwise stay behind in the
// host after the library is unloaded, once per load. Not recursive. Any thread.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {

class Mutex {
 public:
  Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;
  ~Mutex();  // must not be held

  // Lockable, so std::lock_guard and std::unique_lock work.
  void lock();
  [[nodiscard]] bool try_lock();
  void unlock();

 private:
  friend class ConditionVariable;
  alignas(8) unsigned char storage_[64];
};

class ConditionVariable {
 public:
  ConditionVariable();
  ConditionVariable(const ConditionVariable&) = delete;
  ConditionVariable& operator=(const ConditionVariable&) = delete;
  ~ConditionVariable();  // nobody may wait on it

  void notify_one();
  void notify_all();

  // `lock` holds its mutex on entry and on return. Wake-ups may be spurious.
  void wait(std::unique_lock<Mutex>& lock);
  // std::cv_status::timeout once `deadline` has passed.
  std::cv_status wait_until(std::unique_lock<Mutex>& lock, std::chrono::steady_clock::time_point deadline);

  template <class Predicate>
  void wait(std::unique_lock<Mutex>& lock, Predicate ready) {
    while (!ready()) wait(lock);
  }
  // The predicate's last value: false when it still does not hold at the deadline.
  template <class Predicate>
  bool wait_until(std::unique_lock<Mutex>& lock, std::chrono::steady_clock::time_point deadline, Predicate ready) {
    while (!ready()) {
      if (wait_until(lock, deadline) == std::cv_status::timeout) return ready();
    }
    return true;
  }
  template <class Rep, class Period, class Predicate>
  bool wait_for(std::unique_lock<Mutex>& lock, const std::chrono::duration<Rep, Period>& timeout, Predicate ready) {
    return wait_until(lock, Deadline(timeout), std::move(ready));
  }
  template <class Rep, class Period>
  std::cv_status wait_for(std::unique_lock<Mutex>& lock, const std::chrono::duration<Rep, Period>& timeout) {
    return wait_until(lock, Deadline(timeout));
  }

 private:
  template <class Rep, class Period>
  static std::chrono::steady_clock::time_point Deadline(const std::chrono::duration<Rep, Period>& timeout) {
    using Clock = std::chrono::steady_clock;
    // A time-out too long for the clock waits until the clock's end.
    const auto now = Clock::now();
    if (timeout >= std::chrono::duration<double>(Clock::time_point::max() - now)) {
      return Clock::time_point::max();
    }
    return now + std::chrono::ceil<Clock::duration>(timeout);
  }

  alignas(8) unsigned char storage_[64];
};

}  // namespace platform
