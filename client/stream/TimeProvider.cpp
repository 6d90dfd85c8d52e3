#include "client/stream/TimeProvider.h"

#include <mutex>
#include <utility>

namespace huestream {

namespace {

struct ProviderSlot {
  std::mutex mutex;
  std::shared_ptr<ITimeProvider> provider;
  bool installed = false;
};

ProviderSlot& Slot() {
  static ProviderSlot slot;
  return slot;
}

}  // namespace

std::shared_ptr<ITimeProvider> GetTimeProvider() {
  ProviderSlot& slot = Slot();
  std::lock_guard<std::mutex> lock(slot.mutex);
  if (!slot.installed) {
    slot.provider = std::make_shared<TimeManager>();
    slot.installed = true;
  }
  return slot.provider;
}

void SetTimeProvider(std::shared_ptr<ITimeProvider> provider) {
  ProviderSlot& slot = Slot();
  std::unique_lock<std::mutex> lock(slot.mutex);
  slot.provider.swap(provider);
  slot.installed = true;
  lock.unlock();
  // The previous provider, now in `provider`, is released outside the lock.
}

TimeProviderOverride::TimeProviderOverride(std::shared_ptr<ITimeProvider> provider) : saved_(GetTimeProvider()) {
  SetTimeProvider(std::move(provider));
}

TimeProviderOverride::~TimeProviderOverride() { SetTimeProvider(std::move(saved_)); }

}  // namespace huestream
