#pragma once

#include <cstdint>
#include <functional>

#include "discovery/methods/BridgeDiscoveryResult.h"
#include "discovery/methods/BridgeDiscoveryReturnCode.h"
#include "support/NonCopyableBase.h"

namespace discovery {

// Finds bridges on the local network with a set of methods.
class IBridgeDiscovery : public support::NonCopyableBase {
 public:
  // The methods, combined into a mask.
  enum Option : uint32_t { UPNP = 1, IPSCAN = 2, NUPNP = 4, MDNS = 8 };

  using ReturnCode = BridgeDiscoveryReturnCode;
  static constexpr ReturnCode SUCCESS = BRIDGE_DISCOVERY_SUCCESS;
  static constexpr ReturnCode BUSY = BRIDGE_DISCOVERY_BUSY;
  static constexpr ReturnCode NO_METHODS = BRIDGE_DISCOVERY_NO_METHODS;
  static constexpr ReturnCode STOPPED = BRIDGE_DISCOVERY_STOPPED;

  using Callback = std::function<void(BridgeDiscoveryResultList, ReturnCode)>;

  virtual ~IBridgeDiscovery() = default;
  // Starts a search with the methods of `option_mask`; every outcome reaches `callback` on the
  // dispatcher thread. Returns at once.
  virtual void search(uint32_t option_mask, Callback callback) = 0;
  // The same with mDNS and the web service.
  virtual void search(Callback callback) = 0;
  [[nodiscard]] virtual bool is_searching() = 0;
  // Stops a running search; its callback then gets the bridges merged so far with STOPPED.
  virtual void stop() = 0;
};

// The default methods: mDNS and the web service.
inline constexpr uint32_t kDefaultDiscoveryMask = IBridgeDiscovery::MDNS | IBridgeDiscovery::NUPNP;

}  // namespace discovery
