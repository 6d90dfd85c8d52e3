#include "platform/Mutex.h"

#include <windows.h>

#include <algorithm>

namespace platform {

static_assert(sizeof(SRWLOCK) <= 64 && alignof(SRWLOCK) <= 8);
static_assert(sizeof(CONDITION_VARIABLE) <= 64 && alignof(CONDITION_VARIABLE) <= 8);

namespace {
SRWLOCK* Lock(unsigned char* storage) { return reinterpret_cast<SRWLOCK*>(storage); }
CONDITION_VARIABLE* Condition(unsigned char* storage) { return reinterpret_cast<CONDITION_VARIABLE*>(storage); }
}  // namespace

// Neither needs freeing: they are plain words that the system's wait functions use.
Mutex::Mutex() { InitializeSRWLock(Lock(storage_)); }
Mutex::~Mutex() = default;
void Mutex::lock() { AcquireSRWLockExclusive(Lock(storage_)); }
bool Mutex::try_lock() { return TryAcquireSRWLockExclusive(Lock(storage_)) != FALSE; }
void Mutex::unlock() { ReleaseSRWLockExclusive(Lock(storage_)); }

ConditionVariable::ConditionVariable() { InitializeConditionVariable(Condition(storage_)); }
ConditionVariable::~ConditionVariable() = default;
void ConditionVariable::notify_one() { WakeConditionVariable(Condition(storage_)); }
void ConditionVariable::notify_all() { WakeAllConditionVariable(Condition(storage_)); }

void ConditionVariable::wait(std::unique_lock<Mutex>& lock) {
  SleepConditionVariableSRW(Condition(storage_), Lock(lock.mutex()->storage_), INFINITE, 0);
}

std::cv_status ConditionVariable::wait_until(std::unique_lock<Mutex>& lock,
                                             std::chrono::steady_clock::time_point deadline) {
  using namespace std::chrono;
  const auto now = steady_clock::now();
  if (now >= deadline) return std::cv_status::timeout;
  // Whole milliseconds, rounded up so that a wake-up by time-out is past the deadline; a longer wait than
  // the system takes at once ends early, which callers see as a spurious wake-up.
  constexpr milliseconds kLongest(INFINITE - 1);
  const DWORD wait = static_cast<DWORD>(std::min(ceil<milliseconds>(deadline - now), kLongest).count());
  SleepConditionVariableSRW(Condition(storage_), Lock(lock.mutex()->storage_), wait, 0);
  return steady_clock::now() >= deadline ? std::cv_status::timeout : std::cv_status::no_timeout;
}

}  // namespace platform
