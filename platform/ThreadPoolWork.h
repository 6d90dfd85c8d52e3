#pragma once
// One work object of the system thread pool (Windows: CreateThreadpoolWork and
// its companions on the process's default pool; POSIX: a small equivalent with
// one thread per object, started at the first Submit and joined by Close).
//
// Each Submit runs the callback once on a pool thread. Submit may be called from
// any thread, also from the callback. Close must not be called from the callback
// (it would wait for itself).

#include <memory>

namespace platform {

class ThreadPoolWork {
 public:
  using Callback = void (*)(void* context);

  ThreadPoolWork();
  ThreadPoolWork(const ThreadPoolWork&) = delete;
  ThreadPoolWork& operator=(const ThreadPoolWork&) = delete;
  ~ThreadPoolWork();  // Close()

  // Creates the work object. False when the system refuses; the object then
  // stays without work and Submit does nothing.
  [[nodiscard]] bool Create(Callback callback, void* context);
  [[nodiscard]] bool IsCreated() const { return impl_ != nullptr; }

  // Queues one run of the callback. Nothing when not created.
  void Submit();

  // Cancels runs that have not started, waits for a running one, and releases
  // the work object. Harmless when not created.
  void Close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
