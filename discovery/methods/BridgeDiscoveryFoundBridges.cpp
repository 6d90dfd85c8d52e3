/*
 * Collects the confirmed bridges of one method and reports each as it is added. The method should
 * set an address's found time before add() is called for it, since add() reads the time at once.
 */
#include "discovery/methods/BridgeDiscoveryFoundBridges.h"

#include <utility>

namespace discovery {

BridgeDiscoveryFoundBridges::BridgeDiscoveryFoundBridges(IBridgeDiscovery::Option method, RequestId request_id,
                                                         std::shared_ptr<IBridgeDiscoveryEventNotifier> notifier)
    : method_(method), request_id_(request_id), notifier_(std::move(notifier)) {}

void BridgeDiscoveryFoundBridges::set_found_time(const std::string& ip, double seconds) {
  std::lock_guard lock(mutex_);
  found_times_[ip] = seconds;
}

void BridgeDiscoveryFoundBridges::add(const BridgeDiscoveryIpCheckResult& bridge) {
  double duration = 0.0;
  {
    std::lock_guard lock(mutex_);
    results_.push_back(
        std::make_shared<BridgeDiscoveryResult>(bridge.unique_id, bridge.ip, bridge.api_version, bridge.model_id));
    // Keeps a time already stored and inserts 0.0 only for an unknown address.
    duration = found_times_.try_emplace(bridge.ip, 0.0).first->second;
  }
  // Notifies after the lock is released; without a notifier the bridge is only stored.
  if (notifier_) {
    notifier_->notify_bridge_discovered({request_id_, method_, duration, bridge.ip});
  }
}

BridgeDiscoveryResultList BridgeDiscoveryFoundBridges::get_results() const {
  std::lock_guard lock(mutex_);
  return results_;
}

}  // namespace discovery
