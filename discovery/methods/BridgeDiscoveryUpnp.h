#pragma once

#include "discovery/methods/BridgeDiscoveryMethodBase.h"
#include "discovery/methods/BridgeDiscoveryUpnpTask.h"

namespace discovery {

// Finds bridges that answer an SSDP search.
class BridgeDiscoveryUpnp : public BridgeDiscoveryMethodBase<BridgeDiscoveryUpnpTask> {
 public:
  BridgeDiscoveryUpnp(RequestId request_id, std::shared_ptr<IBridgeDiscoveryEventNotifier> notifier);
  ~BridgeDiscoveryUpnp() override;

  [[nodiscard]] BridgeDiscoveryClassType get_class_type() const override { return BridgeDiscoveryClassType::UPNP; }
  bool start_job(ResultFunction on_results) override;
};

}  // namespace discovery
