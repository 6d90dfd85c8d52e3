#pragma once
// A recursive lock (Windows: CRITICAL_SECTION; POSIX: a recursive mutex).
// The owner of a section may enter it again; it must leave as often as it entered.

#include <cstddef>

namespace platform {

class CriticalSection {
 public:
  CriticalSection();
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;
  ~CriticalSection();  // must not be held by anyone

  void Enter();
  [[nodiscard]] bool TryEnter();
  void Leave();

  // Lockable names, so std::lock_guard and std::unique_lock work.
  void lock() { Enter(); }
  bool try_lock() { return TryEnter(); }
  void unlock() { Leave(); }

 private:
  alignas(8) unsigned char storage_[64];
};

// Holds a section from construction to destruction.
class CriticalSectionLock {
 public:
  explicit CriticalSectionLock(CriticalSection& section) : section_(section) { section_.Enter(); }
  CriticalSectionLock(const CriticalSectionLock&) = delete;
  CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;
  ~CriticalSectionLock() { section_.Leave(); }

 private:
  CriticalSection& section_;
};

}  // namespace platform
