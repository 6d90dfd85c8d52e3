#include "device_module/device/StreamHolders.h"

#include <mutex>

StreamHolders& StreamHolders::OfProcess() {
  // In static storage: it holds memory only while devices that streamed are alive.
  static StreamHolders holders;
  return holders;
}

void StreamHolders::Took(const void* device, const std::string& group) {
  std::lock_guard lock(lock_);
  claims_[device] = Claim{group, ++taken_};
}

bool StreamHolders::LeaveTaken(const void* device, const std::string& group) {
  std::lock_guard lock(lock_);
  uint64_t own = 0;
  if (const auto it = claims_.find(device); it != claims_.end()) {
    own = it->second.order;
    claims_.erase(it);
  }
  for (const auto& [other, claim] : claims_) {
    if (claim.group == group && claim.order > own) return true;
  }
  return false;
}
