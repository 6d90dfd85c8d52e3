#include "discovery/methods/BridgeDiscoveryNupnp.h"

#include <utility>

#include "discovery/methods/BridgeDiscoveryConst.h"
#include "discovery/methods/BridgeDiscoverySettings.h"

namespace discovery {

BridgeDiscoveryNupnp::BridgeDiscoveryNupnp(RequestId request_id,
                                           std::shared_ptr<IBridgeDiscoveryEventNotifier> notifier)
    : BridgeDiscoveryMethodBase(request_id, std::move(notifier)) {}

BridgeDiscoveryNupnp::~BridgeDiscoveryNupnp() = default;

std::string BridgeDiscoveryNupnp::get_discovery_url() {
  const std::string base = get_discovery_portal_url();
  for (const auto portal : kPortalBaseUrls) {
    if (base == portal) {
      return base + std::string(kNupnpPath);
    }
  }
  return base;
}

bool BridgeDiscoveryNupnp::start_job(ResultFunction on_results) {
  return run_job(std::make_shared<BridgeDiscoveryNupnpTask>(get_discovery_url(), request_id(), notifier()),
                 std::move(on_results));
}

}  // namespace discovery
