#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "discovery/methods/IBridgeDiscovery.h"

namespace discovery {

using RequestId = std::array<uint8_t, 16>;  // a version-4 UUID

enum class BridgeDiscoveryStatus : int32_t { SUCCESS = 0, CANCELLED = 1 };

struct BridgeDiscoveryStartedEvent {
  RequestId request_id{};
};

struct BridgeDiscoveryMethodStartedEvent {
  RequestId request_id{};
  IBridgeDiscovery::Option method{};
};

struct BridgeDiscoveryMethodFinishedEvent {
  RequestId request_id{};
  IBridgeDiscovery::Option method{};
  double duration = 0;  // seconds
  BridgeDiscoveryStatus status = BridgeDiscoveryStatus::SUCCESS;
};

struct BridgeDiscoveredEvent {
  RequestId request_id{};
  IBridgeDiscovery::Option method{};
  double duration = 0;  // seconds from the method's start until it learned the address
  std::string bridge_ip;
};

struct BridgeDiscoveryFinishedEvent {
  RequestId request_id{};
  double duration = 0;
  BridgeDiscoveryStatus status = BridgeDiscoveryStatus::SUCCESS;
};

using BridgeDiscoveryEventAttributes = std::unordered_map<std::string, std::string>;
// Receives every event, on the dispatcher thread, one at a time.
using BridgeDiscoveryEventCallback =
    std::function<void(const std::string& name, const BridgeDiscoveryEventAttributes& attributes)>;

// "upnp", "ipscan", "nupnp", "mdns"; empty (with an error line) for anything else.
[[nodiscard]] std::string bridge_discovery_option_to_string(uint32_t option);
// "success", "cancelled"; empty (with an error line) for anything else.
[[nodiscard]] std::string bridge_discovery_status_to_string(BridgeDiscoveryStatus status);
// The 36-character lower-case text form.
[[nodiscard]] std::string request_id_to_string(const RequestId& id);
// Seconds as whole milliseconds, cut toward zero.
[[nodiscard]] std::string duration_to_string(double seconds);

// System clock ticks of 100 ns.
[[nodiscard]] int64_t now_ticks();
// Seconds from `start_ticks` until now.
[[nodiscard]] double seconds_since(int64_t start_ticks);

}  // namespace discovery
