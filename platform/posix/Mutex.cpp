/*
 * Places the standard mutex and condition variable in the byte storage of the platform classes and
 * forwards each call to them. Waiting needs a std::unique_lock over the inner std::mutex, so both
 * waits build a temporary one around the mutex that the caller already holds.
 */
#include "platform/Mutex.h"

#include <new>

namespace platform {

static_assert(sizeof(std::mutex) <= 64 && alignof(std::mutex) <= 8);
static_assert(sizeof(std::condition_variable) <= 64 && alignof(std::condition_variable) <= 8);

namespace {
// Valid only between the constructor's placement new and the destructor, which must end the inner
// object's life by hand.
std::mutex& Inner(unsigned char* storage) { return *std::launder(reinterpret_cast<std::mutex*>(storage)); }
std::condition_variable& Condition(unsigned char* storage) {
  return *std::launder(reinterpret_cast<std::condition_variable*>(storage));
}
}  // namespace

Mutex::Mutex() { new (storage_) std::mutex(); }
Mutex::~Mutex() { Inner(storage_).~mutex(); }
void Mutex::lock() { Inner(storage_).lock(); }
bool Mutex::try_lock() { return Inner(storage_).try_lock(); }
void Mutex::unlock() { Inner(storage_).unlock(); }

ConditionVariable::ConditionVariable() { new (storage_) std::condition_variable(); }
ConditionVariable::~ConditionVariable() { Condition(storage_).~condition_variable(); }
void ConditionVariable::notify_one() { Condition(storage_).notify_one(); }
void ConditionVariable::notify_all() { Condition(storage_).notify_all(); }

void ConditionVariable::wait(std::unique_lock<Mutex>& lock) {
  // The caller has locked this mutex; locking it again would deadlock.
  std::unique_lock inner(Inner(lock.mutex()->storage_), std::adopt_lock);
  Condition(storage_).wait(inner);
  // Lets go without unlocking. Otherwise the destructor would unlock the mutex while the caller's
  // lock still counts it as held.
  inner.release();
}

std::cv_status ConditionVariable::wait_until(std::unique_lock<Mutex>& lock,
                                             std::chrono::steady_clock::time_point deadline) {
  std::unique_lock inner(Inner(lock.mutex()->storage_), std::adopt_lock);
  const std::cv_status status = Condition(storage_).wait_until(inner, deadline);
  inner.release();
  return status;
}

}  // namespace platform
