// A stand-in for a system thread-pool work object: one thread per object that
// sleeps on a condition until a run is submitted.

#include "platform/ThreadPoolWork.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform {

struct ThreadPoolWork::Impl {
  Callback callback = nullptr;
  void* context = nullptr;
  std::mutex lock;
  std::condition_variable wake;
  unsigned pending = 0;
  bool closing = false;
  std::thread thread;

  void Serve() {
    std::unique_lock guard(lock);
    for (;;) {
      wake.wait(guard, [&] { return closing || pending > 0; });
      if (closing) return;
      --pending;
      guard.unlock();
      callback(context);
      guard.lock();
    }
  }
};

ThreadPoolWork::ThreadPoolWork() = default;
ThreadPoolWork::~ThreadPoolWork() { Close(); }

bool ThreadPoolWork::Create(Callback callback, void* context) {
  if (impl_ || callback == nullptr) return false;
  impl_ = std::make_unique<Impl>();
  impl_->callback = callback;
  impl_->context = context;
  return true;
}

void ThreadPoolWork::Submit() {
  if (!impl_) return;
  std::lock_guard guard(impl_->lock);
  if (impl_->closing) return;
  ++impl_->pending;
  if (!impl_->thread.joinable()) impl_->thread = std::thread([impl = impl_.get()] { impl->Serve(); });
  impl_->wake.notify_one();
}

void ThreadPoolWork::Close() {
  if (!impl_) return;
  {
    std::lock_guard guard(impl_->lock);
    impl_->closing = true;
    impl_->pending = 0;
    impl_->wake.notify_all();
  }
  if (impl_->thread.joinable()) impl_->thread.join();
  impl_.reset();
}

}  // namespace platform
