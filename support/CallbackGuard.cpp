#include "support/CallbackGuard.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace support {
namespace detail {

class GuardState {
 public:
  bool Enter() {
    std::lock_guard guard(lock_);
    if (!valid_) return false;
    active_.push_back(std::this_thread::get_id());
    return true;
  }

  void Leave() {
    std::lock_guard guard(lock_);
    auto it = std::find(active_.begin(), active_.end(), std::this_thread::get_id());
    if (it != active_.end()) active_.erase(it);
    left_.notify_all();
  }

  void Invalidate() {
    std::unique_lock guard(lock_);
    valid_ = false;
    const auto self = std::this_thread::get_id();
    left_.wait(guard, [&] { return std::all_of(active_.begin(), active_.end(), [&](auto id) { return id == self; }); });
  }

  bool Valid() const {
    std::lock_guard guard(lock_);
    return valid_;
  }

 private:
  mutable std::mutex lock_;
  std::condition_variable left_;
  std::vector<std::thread::id> active_;
  bool valid_ = true;
};

GuardEntry::GuardEntry(std::shared_ptr<GuardState> s) : state(std::move(s)), entered(state->Enter()) {}

GuardEntry::~GuardEntry() {
  if (entered) state->Leave();
}

}  // namespace detail

CallbackGuard::CallbackGuard() : state_(std::make_shared<detail::GuardState>()) {}
CallbackGuard::~CallbackGuard() { invalidate(); }
void CallbackGuard::invalidate() { state_->Invalidate(); }
bool CallbackGuard::valid() const { return state_->Valid(); }

}  // namespace support
