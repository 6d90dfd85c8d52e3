#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/methods/BridgeDiscoveryIpCheckResult.h"
#include "discovery/methods/BridgeDiscoveryResult.h"
#include "support/NetworkInterface.h"

namespace discovery::BridgeDiscoveryMethodUtil {

// The one interface to work from: connected wireless interfaces first, the first usable one
// with a private or loopback address, else the first usable one, else none.
[[nodiscard]] std::optional<support::NetworkInterface> get_network_interfaces();
// The same choice over a given list.
[[nodiscard]] std::optional<support::NetworkInterface> choose_network_interface(
    std::vector<support::NetworkInterface> interfaces);

// True for an IPv4 interface whose address lies in 10/8, 127/8, 172.16/12 or 192.168/16.
[[nodiscard]] bool is_valid_ip_address(const support::NetworkInterface& interface);

// For each address, the 254 host addresses of its /24 (x.y.z.1 to x.y.z.254).
[[nodiscard]] std::vector<std::string> get_subnet_ip_addresses(const std::vector<std::string>& addresses);

// Reads a bridge's configuration reply for a candidate.
[[nodiscard]] BridgeDiscoveryIpCheckResult parse_bridge_config_result(const BridgeDiscoveryResult& candidate,
                                                                      std::string_view body);

// "02:11:22:aa:bb:cc" -> "021122FFFEAABBCC"; another length gives the text without colons.
[[nodiscard]] std::string get_unique_id_from_mac(std::string_view mac);

// The address that the candidate check may ask: the text cut after its second ":"-separated
// part, when that is a dotted IPv4 address with an optional decimal port; none otherwise.
// Text from the network must never choose the host, path or credentials of the check request.
[[nodiscard]] std::optional<std::string> get_check_address(std::string_view candidate_ip);

// ASCII letters in upper case; other bytes unchanged.
[[nodiscard]] std::string to_upper(std::string text);

}  // namespace discovery::BridgeDiscoveryMethodUtil
