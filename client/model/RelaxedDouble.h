#pragma once

#include <atomic>

namespace huestream {

// A double that one thread may write while others read or copy it, without ordering: a reader
// sees some value that was stored, never a torn one. Copying copies the value.
class RelaxedDouble {
 public:
  RelaxedDouble(double value = 0.0) : value_(value) {}  // NOLINT(google-explicit-constructor)
  RelaxedDouble(const RelaxedDouble& other) : value_(other.Get()) {}
  RelaxedDouble& operator=(const RelaxedDouble& other) {
    Set(other.Get());
    return *this;
  }

  double Get() const { return value_.load(std::memory_order_relaxed); }
  void Set(double value) { value_.store(value, std::memory_order_relaxed); }

 private:
  static_assert(std::atomic<double>::is_always_lock_free, "colour channels must not take a lock");
  std::atomic<double> value_;
};

}  // namespace huestream
