#pragma once

#include "discovery/methods/BridgeDiscoveryIpscanTask.h"
#include "discovery/methods/BridgeDiscoveryMethodBase.h"

namespace discovery {

// Finds bridges that only answer when asked: every host of the local subnet is checked.
class BridgeDiscoveryIpscan : public BridgeDiscoveryMethodBase<BridgeDiscoveryIpscanTask> {
 public:
  BridgeDiscoveryIpscan(RequestId request_id, std::shared_ptr<IBridgeDiscoveryEventNotifier> notifier);
  ~BridgeDiscoveryIpscan() override;

  [[nodiscard]] BridgeDiscoveryClassType get_class_type() const override { return BridgeDiscoveryClassType::IPSCAN; }
  bool start_job(ResultFunction on_results) override;
};

}  // namespace discovery
