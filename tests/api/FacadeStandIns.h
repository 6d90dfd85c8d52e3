#pragma once
// Stand-ins that the facade's tests put into the factory registry.

#include <mutex>
#include <vector>

#include "client/api/Factory.h"
#include "client/connect/ConnectionMonitor.h"

namespace huestream::testing {

// Puts its own creator into one registry entry and brings the earlier one back when it goes.
template <typename Entry>
class ScopedCreator {
 public:
  explicit ScopedCreator(typename Entry::Creator creator) : saved_(Entry::GetCreator()) {
    Entry::SetCreator(std::move(creator));
  }
  ~ScopedCreator() { Entry::SetCreator(std::move(saved_)); }
  ScopedCreator(const ScopedCreator&) = delete;
  ScopedCreator& operator=(const ScopedCreator&) = delete;

 private:
  typename Entry::Creator saved_;
};

// Records each start (with its period) and stop of the monitor; 0 stands for a stop.
class RecordingMonitor : public IConnectionMonitor {
 public:
  void Start(std::shared_ptr<Bridge>, int intervalMs) override { Record(intervalMs); }
  void Stop() override { Record(0); }
  void SetFeedbackMessageCallback(FeedbackMessageCallback) override {}

  std::vector<int> Calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  void Forget() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
  }

 private:
  void Record(int call) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(call);
  }
  std::mutex mutex_;
  std::vector<int> calls_;
};

}  // namespace huestream::testing
