#pragma once

#include <cstdint>

namespace discovery {

// The kind of a discovery method object.
enum class BridgeDiscoveryClassType : int32_t { UPNP = 1, NUPNP = 2, IPSCAN = 3, MDNS = 4 };

// The search option bit of a method kind; 0 (with an error line) for an unknown kind.
[[nodiscard]] uint32_t bridge_discovery_class_type_to_option(BridgeDiscoveryClassType type);

}  // namespace discovery
