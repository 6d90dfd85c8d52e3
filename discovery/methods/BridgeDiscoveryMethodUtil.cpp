#include "discovery/methods/BridgeDiscoveryMethodUtil.h"

#include <algorithm>
#include <array>
#include <sstream>

#include "support/Json.h"
#include "support/Logger.h"
#include "support/NetworkDelegate.h"

namespace discovery::BridgeDiscoveryMethodUtil {
namespace {

using support::LogComponent;

// Up to four groups of one to three digits separated by "."; their values, or none.
std::optional<std::array<int, 4>> ipv4_groups(std::string_view text) {
  std::array<int, 4> groups{};
  size_t group = 0;
  size_t digits = 0;
  int value = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      if (++digits > 3) {
        return std::nullopt;
      }
      value = value * 10 + (c - '0');
    } else if (c == '.' && digits > 0 && group < 3) {
      groups[group++] = value;
      digits = 0;
      value = 0;
    } else {
      return std::nullopt;
    }
  }
  if (digits == 0 || group != 3) {
    return std::nullopt;
  }
  groups[3] = value;
  return groups;
}

}  // namespace

std::string to_upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); });
  return text;
}

std::optional<support::NetworkInterface> choose_network_interface(std::vector<support::NetworkInterface> interfaces) {
  std::stable_partition(interfaces.begin(), interfaces.end(), [](const support::NetworkInterface& i) {
    return i.type == support::NetworkInterface::kTypeWireless && i.connected;
  });
  for (const auto& i : interfaces) {
    std::ostringstream line;
    line << "BridgeDiscoveryMethodUtil: ip: " << i.ip << ", name: " << i.name << " isWifi "
         << (i.type == support::NetworkInterface::kTypeWireless ? 1 : 0) << " isConnected " << (i.connected ? 1 : 0);
    support::log_debug(LogComponent::Discovery, line.str());
  }
  std::optional<support::NetworkInterface> fallback;
  for (const auto& i : interfaces) {
    if (i.ip_version != support::NetworkInterface::kIPv4 || !i.usable()) {
      continue;
    }
    if (!fallback) {
      fallback = i;
    }
    if (is_valid_ip_address(i)) {
      return i;
    }
  }
  return fallback;
}

std::optional<support::NetworkInterface> get_network_interfaces() {
  support::log_debug(LogComponent::Discovery, "BridgeDiscoveryMethodUtil: get network interfaces");
  auto interfaces = support::get_network_interfaces();
  support::log_debug(LogComponent::Discovery, "BridgeDiscoveryMethodUtil: network interfaces retrieved; check results");
  return choose_network_interface(std::move(interfaces));
}

bool is_valid_ip_address(const support::NetworkInterface& interface) {
  if (interface.ip_version != 0) {
    return false;
  }
  const auto groups = ipv4_groups(interface.ip);
  if (!groups) {
    return false;
  }
  const int a = (*groups)[0];
  const int b = (*groups)[1];
  return a == 10 || a == 127 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168);
}

std::vector<std::string> get_subnet_ip_addresses(const std::vector<std::string>& addresses) {
  std::vector<std::string> subnet;
  for (const auto& address : addresses) {
    const size_t last_dot = address.rfind('.');
    if (last_dot == std::string::npos) {
      continue;
    }
    const std::string prefix = address.substr(0, last_dot + 1);
    for (int host = 1; host <= 254; ++host) {
      subnet.push_back(prefix + std::to_string(host));
    }
  }
  return subnet;
}

BridgeDiscoveryIpCheckResult parse_bridge_config_result(const BridgeDiscoveryResult& candidate, std::string_view body) {
  BridgeDiscoveryIpCheckResult result;
  result.ip = candidate.get_ip();
  result.unique_id = candidate.get_unique_id();
  result.api_version = candidate.get_api_version();
  result.model_id = candidate.get_model_id();
  result.reachable = true;

  if (support::log_enabled(support::LogLevel::Debug)) {
    // A reply from the network can be long: the line shows its beginning only.
    constexpr size_t kLoggedBodyBytes = 1024;
    std::string line =
        "BridgeDiscoveryMethodUtil: parse_bridge_config_result: parsing response -> ip: " + result.ip + ", body: ";
    line.append(body.substr(0, kLoggedBodyBytes));
    support::log_debug(LogComponent::Network, line);
  }
  if (body.empty()) {
    return result;
  }
  const auto json = support::json::ParseDocument(body);
  if (!json) {
    support::log_error(LogComponent::Discovery, "BridgeDiscoveryMethodUtil: parse_bridge_config_result: invalid json");
    return result;
  }
  // Only text is read: a member of any other kind (null included) counts as absent.
  if (const std::string* id = support::json::FindText(*json, "bridgeid")) {
    result.unique_id = to_upper(*id);
  } else if (const std::string* mac = support::json::FindText(*json, "mac")) {
    result.unique_id = get_unique_id_from_mac(*mac);
  }
  if (!result.unique_id.empty()) {
    result.is_bridge = true;
    support::log_debug(LogComponent::Discovery,
                       "BridgeDiscoveryMethodUtil: parse_bridge_config_result: parsed result -> unique id: " +
                           result.unique_id + ", ip: " + result.ip);
    if (const std::string* version = support::json::FindText(*json, "apiversion")) {
      result.api_version = *version;
    }
    if (const std::string* model = support::json::FindText(*json, "modelid")) {
      result.model_id = *model;
    }
  }
  return result;
}

std::string get_unique_id_from_mac(std::string_view mac) {
  std::string id;
  for (char c : mac) {
    if (c != ':') {
      id += c;
    }
  }
  if (id.size() != 12) {
    return id;
  }
  id = to_upper(std::move(id));
  return id.substr(0, 6) + "FFFE" + id.substr(6);
}

std::optional<std::string> get_check_address(std::string_view candidate_ip) {
  const size_t first = candidate_ip.find(':');
  const auto groups = ipv4_groups(candidate_ip.substr(0, first));
  if (!groups || std::any_of(groups->begin(), groups->end(), [](int g) { return g > 255; })) {
    return std::nullopt;
  }
  // Written anew in plain decimal: no leading zero can be read as octal further down.
  std::string address = std::to_string((*groups)[0]) + "." + std::to_string((*groups)[1]) + "." +
                        std::to_string((*groups)[2]) + "." + std::to_string((*groups)[3]);
  if (first == std::string_view::npos) {
    return address;
  }
  std::string_view port = candidate_ip.substr(first + 1);
  port = port.substr(0, port.find(':'));
  if (port.empty() || port.size() > 5 ||
      !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  const int number = std::stoi(std::string(port));
  if (number < 1 || number > 65535) {
    return std::nullopt;
  }
  return address + ":" + std::to_string(number);
}

}  // namespace discovery::BridgeDiscoveryMethodUtil
