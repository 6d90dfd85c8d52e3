#pragma once

#include <string>

#include "discovery/methods/BridgeDiscoveryMethodBase.h"
#include "discovery/methods/BridgeDiscoveryNupnpTask.h"

namespace discovery {

// Finds bridges through the web service's list of addresses.
class BridgeDiscoveryNupnp : public BridgeDiscoveryMethodBase<BridgeDiscoveryNupnpTask> {
 public:
  BridgeDiscoveryNupnp(RequestId request_id, std::shared_ptr<IBridgeDiscoveryEventNotifier> notifier);
  ~BridgeDiscoveryNupnp() override;

  [[nodiscard]] BridgeDiscoveryClassType get_class_type() const override { return BridgeDiscoveryClassType::NUPNP; }
  bool start_job(ResultFunction on_results) override;

  // The base URL setting; a web portal's base URL gets the list path appended.
  [[nodiscard]] static std::string get_discovery_url();
};

}  // namespace discovery
