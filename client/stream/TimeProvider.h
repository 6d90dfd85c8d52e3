#pragma once

#include <memory>

#include "client/stream/TimeManager.h"

namespace huestream {

// The process-wide clock that time-based effects read. Each client installs its own time manager
// for its lifetime (see TimeProviderOverride). Safe to use from any thread.

// The installed provider; the first call installs a new time manager when none is installed.
std::shared_ptr<ITimeProvider> GetTimeProvider();
void SetTimeProvider(std::shared_ptr<ITimeProvider> provider);

// Installs a provider for its own lifetime and brings back the earlier one when it goes.
class TimeProviderOverride {
 public:
  explicit TimeProviderOverride(std::shared_ptr<ITimeProvider> provider);
  ~TimeProviderOverride();
  TimeProviderOverride(const TimeProviderOverride&) = delete;
  TimeProviderOverride& operator=(const TimeProviderOverride&) = delete;

 private:
  std::shared_ptr<ITimeProvider> saved_;
};

}  // namespace huestream
