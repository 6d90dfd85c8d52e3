/*
 * Converts the values that discovery events carry into text, and measures time for them in system
 * clock ticks. The functions keep no state between calls.
 */
#include "discovery/methods/BridgeDiscoveryEvents.h"

#include <cmath>

#include "platform/Clock.h"
#include "support/Logger.h"

namespace discovery {

// Expects a single option; a mask with two bits set ends in the default case.
std::string bridge_discovery_option_to_string(uint32_t option) {
  switch (option) {
    case IBridgeDiscovery::UPNP:
      return "upnp";
    case IBridgeDiscovery::IPSCAN:
      return "ipscan";
    case IBridgeDiscovery::NUPNP:
      return "nupnp";
    case IBridgeDiscovery::MDNS:
      return "mdns";
    default:
      support::log_error(support::LogComponent::Discovery, "Can't convert bridge discovery option to string");
      return {};
  }
}

std::string bridge_discovery_status_to_string(BridgeDiscoveryStatus status) {
  switch (status) {
    case BridgeDiscoveryStatus::SUCCESS:
      return "success";
    case BridgeDiscoveryStatus::CANCELLED:
      return "cancelled";
  }
  support::log_error(support::LogComponent::Discovery, "Can't convert bridge discovery status to string");
  return {};
}

std::string request_id_to_string(const RequestId& id) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (size_t i = 0; i < id.size(); ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits: 32 digits and 4
    // hyphens make the 36 reserved.
    if (i == 4 || i == 6 || i == 8 || i == 10) {
      text += '-';
    }
    text += kHex[id[i] >> 4];
    text += kHex[id[i] & 0x0f];
  }
  return text;
}

std::string duration_to_string(double seconds) {
  // For example, 0.0129 seconds is 12.9 ms and gives "12".
  return std::to_string(static_cast<int64_t>(std::trunc(seconds * 1000.0)));
}

int64_t now_ticks() { return platform::SystemTimeTicks(); }

// Subtracts as integers first, which keeps full precision; 25,000,000 ticks give 2.5 seconds.
double seconds_since(int64_t start_ticks) { return static_cast<double>(now_ticks() - start_ticks) / 10'000'000.0; }

}  // namespace discovery
