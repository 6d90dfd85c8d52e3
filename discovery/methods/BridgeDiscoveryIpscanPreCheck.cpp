#include "discovery/methods/BridgeDiscoveryIpscanPreCheck.h"

#include <mutex>
#include <utility>

namespace discovery {
namespace {

std::mutex& holder_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<BridgeDiscoveryIpscanPreCheck>& holder() {
  static std::shared_ptr<BridgeDiscoveryIpscanPreCheck> pre_check;
  return pre_check;
}

}  // namespace

std::shared_ptr<BridgeDiscoveryIpscanPreCheck> get_ipscan_pre_check() {
  std::lock_guard lock(holder_mutex());
  if (!holder()) {
    holder() = std::make_shared<BridgeDiscoveryIpscanPreCheckNoop>();
  }
  return holder();
}

void set_ipscan_pre_check(std::shared_ptr<BridgeDiscoveryIpscanPreCheck> pre_check) {
  std::lock_guard lock(holder_mutex());
  holder() = std::move(pre_check);
}

}  // namespace discovery
