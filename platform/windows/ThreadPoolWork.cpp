#include "platform/ThreadPoolWork.h"

#include <windows.h>

namespace platform {

struct ThreadPoolWork::Impl {
  PTP_WORK work = nullptr;
  Callback callback = nullptr;
  void* context = nullptr;

  static void CALLBACK Run(PTP_CALLBACK_INSTANCE, void* self, PTP_WORK) {
    auto* impl = static_cast<Impl*>(self);
    impl->callback(impl->context);
  }
};

ThreadPoolWork::ThreadPoolWork() = default;
ThreadPoolWork::~ThreadPoolWork() { Close(); }

bool ThreadPoolWork::Create(Callback callback, void* context) {
  if (impl_ || callback == nullptr) return false;
  auto impl = std::make_unique<Impl>();
  impl->callback = callback;
  impl->context = context;
  impl->work = CreateThreadpoolWork(&Impl::Run, impl.get(), nullptr);
  if (impl->work == nullptr) return false;
  impl_ = std::move(impl);
  return true;
}

void ThreadPoolWork::Submit() {
  if (impl_) SubmitThreadpoolWork(impl_->work);
}

void ThreadPoolWork::Close() {
  if (!impl_) return;
  // Cancel what has not started, wait for what runs, then release.
  WaitForThreadpoolWorkCallbacks(impl_->work, TRUE);
  CloseThreadpoolWork(impl_->work);
  impl_.reset();
}

}  // namespace platform
