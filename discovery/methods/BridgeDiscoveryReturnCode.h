#pragma once

#include <cstdint>

namespace discovery {

// The code that every search result carries.
enum BridgeDiscoveryReturnCode : int32_t {
  BRIDGE_DISCOVERY_SUCCESS = 0,        // every method ran; the list holds every bridge found
  BRIDGE_DISCOVERY_BUSY = -5,          // a search already runs (or a method could not start); empty list
  BRIDGE_DISCOVERY_NO_METHODS = -401,  // no method could be made; empty list
  BRIDGE_DISCOVERY_STOPPED = -303,     // stopped; the list holds what was merged before the stop
};

}  // namespace discovery
