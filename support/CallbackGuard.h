#pragma once
// The one way a callback that may outlive its object is made safe.
//
// An object that hands out callbacks owns a CallbackGuard and wraps each
// callback with guard.wrap(...). Its destructor (or any earlier shut-down step)
// calls guard.invalidate() first: from then on a wrapped callback does nothing,
// and invalidate() returns only after every wrapped call that was running has
// returned. A call running on the invalidating thread itself (an object
// destroyed from inside its own callback) is not waited for.
//
// Objects held by std::shared_ptr may instead bind a weak reference with
// bind_weak(): the callback runs only while the object is still alive, and it
// holds the object alive while it runs.
//
// Wrapped callbacks may be called from any thread, any number of times, also
// concurrently.

#include <memory>
#include <type_traits>
#include <utility>

namespace support {

namespace detail {
class GuardState;
struct GuardEntry {
  std::shared_ptr<GuardState> state;
  bool entered = false;
  explicit GuardEntry(std::shared_ptr<GuardState> s);
  GuardEntry(const GuardEntry&) = delete;
  GuardEntry& operator=(const GuardEntry&) = delete;
  ~GuardEntry();
};
}  // namespace detail

class CallbackGuard {
 public:
  CallbackGuard();
  CallbackGuard(const CallbackGuard&) = delete;
  CallbackGuard& operator=(const CallbackGuard&) = delete;
  ~CallbackGuard();  // invalidate()

  // Makes every wrapped callback a no-op and waits for those running (see above).
  void invalidate();
  [[nodiscard]] bool valid() const;

  // A callable that forwards its arguments to `f` while the guard is valid and
  // otherwise returns a value-initialised result.
  template <typename F>
  auto wrap(F f) const {
    return [state = state_, f = std::move(f)](auto&&... args) mutable {
      detail::GuardEntry entry(state);
      using R = decltype(f(std::forward<decltype(args)>(args)...));
      if (!entry.entered) {
        if constexpr (std::is_void_v<R>) {
          return;
        } else {
          return R{};
        }
      }
      return f(std::forward<decltype(args)>(args)...);
    };
  }

 private:
  std::shared_ptr<detail::GuardState> state_;
};

// A callable that runs `f(object, args...)` only while `object` is alive,
// holding a strong reference during the call.
template <typename T, typename F>
auto bind_weak(const std::shared_ptr<T>& object, F f) {
  return [weak = std::weak_ptr<T>(object), f = std::move(f)](auto&&... args) mutable {
    if (auto strong = weak.lock()) f(*strong, std::forward<decltype(args)>(args)...);
  };
}

}  // namespace support
