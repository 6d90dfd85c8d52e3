#pragma once

#include "discovery/methods/BridgeDiscoveryResult.h"
#include "discovery/methods/BridgeDiscoveryReturnCode.h"

namespace discovery {

// Receives the outcome of a search or of one discovery method.
class IBridgeDiscoveryCallback {
 public:
  virtual ~IBridgeDiscoveryCallback() = default;
  virtual void operator()(const BridgeDiscoveryResultList& results, BridgeDiscoveryReturnCode code) = 0;
};

}  // namespace discovery
