/*
 * Maps the kind of a method object to its bit in a search mask; the two enumerations number the
 * methods separately, so a cast would not do.
 */
#include "discovery/methods/BridgeDiscoveryClassType.h"

#include "discovery/methods/IBridgeDiscovery.h"
#include "support/Logger.h"

namespace discovery {

uint32_t bridge_discovery_class_type_to_option(BridgeDiscoveryClassType type) {
  switch (type) {
    case BridgeDiscoveryClassType::UPNP:
      return IBridgeDiscovery::UPNP;
    case BridgeDiscoveryClassType::NUPNP:
      return IBridgeDiscovery::NUPNP;
    case BridgeDiscoveryClassType::IPSCAN:
      return IBridgeDiscovery::IPSCAN;
    case BridgeDiscoveryClassType::MDNS:
      return IBridgeDiscovery::MDNS;
  }
  // Reached only by a number cast to the type; the 0 returned adds no method to a mask.
  support::log_error(support::LogComponent::Discovery,
                     "BridgeDiscoveryClassType can't be converted to BridgeDiscovery::Option");
  return 0;
}

}  // namespace discovery
