#pragma once

#include "discovery/methods/BridgeDiscoveryMDNSTask.h"
#include "discovery/methods/BridgeDiscoveryMethodBase.h"

namespace discovery {

// Finds bridges that announce themselves by multicast DNS.
class BridgeDiscoveryMDNS : public BridgeDiscoveryMethodBase<BridgeDiscoveryMDNSTask> {
 public:
  static constexpr double kSearchWindowSeconds = 8.0;

  BridgeDiscoveryMDNS(RequestId request_id, std::shared_ptr<IBridgeDiscoveryEventNotifier> notifier);
  ~BridgeDiscoveryMDNS() override;

  [[nodiscard]] BridgeDiscoveryClassType get_class_type() const override { return BridgeDiscoveryClassType::MDNS; }
  bool start_job(ResultFunction on_results) override;
};

}  // namespace discovery
