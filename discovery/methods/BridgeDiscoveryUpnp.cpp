#include "discovery/methods/BridgeDiscoveryUpnp.h"

#include <utility>

namespace discovery {

BridgeDiscoveryUpnp::BridgeDiscoveryUpnp(RequestId request_id, std::shared_ptr<IBridgeDiscoveryEventNotifier> notifier)
    : BridgeDiscoveryMethodBase(request_id, std::move(notifier)) {}

BridgeDiscoveryUpnp::~BridgeDiscoveryUpnp() = default;

bool BridgeDiscoveryUpnp::start_job(ResultFunction on_results) {
  return run_job(std::make_shared<BridgeDiscoveryUpnpTask>(request_id(), notifier()), std::move(on_results));
}

}  // namespace discovery
