#pragma once
// The slot of one replaceable process-wide delegate (the interface list, the socket methods), guarded by the
// kit's network lock. The default delegate, made on first use, goes with the other process-wide objects at
// the last release of the services (see ProcessServices.h), so that an unload after a search leaves nothing
// on the heap; it is made again on the next use. A delegate that somebody installed stays until replaced.
//
// Use as a function-local static: `static NoDestructor<DelegateSlot<D>> slot;`. Any thread.

#include <memory>
#include <mutex>
#include <utility>

#include "support/NetworkDelegate.h"
#include "support/ProcessServices.h"

namespace support {

// After the threads that use the delegates (HTTP, dispatcher, pool), before the registered secrets.
inline constexpr int kDelegateStopPriority = 45;

template <typename Delegate>
class DelegateSlot final : public ProcessService {
 public:
  // Empty brings the default back.
  void install(std::shared_ptr<Delegate> delegate) {
    std::shared_ptr<Delegate> old;  // freed after the lock
    std::lock_guard guard(network_lock());
    old = std::exchange(installed_, std::move(delegate));
    made_here_ = false;
  }

  // Never empty.
  std::shared_ptr<Delegate> get() {
    std::shared_ptr<Delegate> delegate;
    {
      std::lock_guard guard(network_lock());
      if (installed_) return installed_;
      installed_ = std::make_shared<Delegate>();
      made_here_ = true;
      delegate = installed_;
    }
    // Outside the network lock: a stop of the services takes that lock inside its own.
    register_process_service(*this, kDelegateStopPriority);
    return delegate;
  }

  void stop_and_join() override {
    std::shared_ptr<Delegate> old;
    std::lock_guard guard(network_lock());
    if (made_here_) {
      old = std::move(installed_);
      made_here_ = false;
    }
  }

 private:
  std::shared_ptr<Delegate> installed_;
  bool made_here_ = false;  // installed_ is the default, made on first use
};

}  // namespace support
