#include "discovery/methods/BridgeDiscoveryMDNS.h"

#include <utility>

#include "discovery/mdns/HueMDNSService.h"

namespace discovery {

std::unique_ptr<IHueMDNSService> make_hue_mdns_service(std::shared_ptr<support::OperationalQueue> queue) {
  return std::make_unique<HueMDNSService>(std::move(queue), 1000);
}

BridgeDiscoveryMDNS::BridgeDiscoveryMDNS(RequestId request_id, std::shared_ptr<IBridgeDiscoveryEventNotifier> notifier)
    : BridgeDiscoveryMethodBase(request_id, std::move(notifier)) {}

BridgeDiscoveryMDNS::~BridgeDiscoveryMDNS() = default;

bool BridgeDiscoveryMDNS::start_job(ResultFunction on_results) {
  return run_job(
      std::make_shared<BridgeDiscoveryMDNSTask>(request_id(), notifier(), kSearchWindowSeconds, make_hue_mdns_service),
      std::move(on_results));
}

}  // namespace discovery
