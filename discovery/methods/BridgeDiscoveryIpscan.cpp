#include "discovery/methods/BridgeDiscoveryIpscan.h"

#include <utility>

namespace discovery {

BridgeDiscoveryIpscan::BridgeDiscoveryIpscan(RequestId request_id,
                                             std::shared_ptr<IBridgeDiscoveryEventNotifier> notifier)
    : BridgeDiscoveryMethodBase(request_id, std::move(notifier)) {}

BridgeDiscoveryIpscan::~BridgeDiscoveryIpscan() = default;

bool BridgeDiscoveryIpscan::start_job(ResultFunction on_results) {
  return run_job(std::make_shared<BridgeDiscoveryIpscanTask>(request_id(), notifier()), std::move(on_results));
}

}  // namespace discovery
