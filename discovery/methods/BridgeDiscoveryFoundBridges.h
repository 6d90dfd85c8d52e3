#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "discovery/methods/BridgeDiscoveryEvents.h"
#include "discovery/methods/BridgeDiscoveryIpCheckResult.h"
#include "discovery/methods/BridgeDiscoveryResult.h"
#include "discovery/methods/IBridgeDiscovery.h"
#include "discovery/methods/IBridgeDiscoveryEventNotifier.h"

namespace discovery {

// The bridges that one method's candidate check confirmed, with the time at which the method
// learned each address; every bridge added is reported as "bridge discovered". Any thread.
class BridgeDiscoveryFoundBridges {
 public:
  BridgeDiscoveryFoundBridges(IBridgeDiscovery::Option method, RequestId request_id,
                              std::shared_ptr<IBridgeDiscoveryEventNotifier> notifier);

  // When `ip` became known, in seconds from the method's start; replaces an earlier time.
  void set_found_time(const std::string& ip, double seconds);
  // Appends the bridge and reports it with the found time of its address (0 when it has none).
  void add(const BridgeDiscoveryIpCheckResult& bridge);
  // The bridges in the order they were added.
  [[nodiscard]] BridgeDiscoveryResultList get_results() const;

 private:
  const IBridgeDiscovery::Option method_;
  const RequestId request_id_;
  const std::shared_ptr<IBridgeDiscoveryEventNotifier> notifier_;
  mutable std::mutex mutex_;
  BridgeDiscoveryResultList results_;
  std::unordered_map<std::string, double> found_times_;
};

}  // namespace discovery
