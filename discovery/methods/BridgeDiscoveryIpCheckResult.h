#pragma once

#include <string>

namespace discovery {

// The outcome of asking one candidate address for its bridge configuration.
struct BridgeDiscoveryIpCheckResult {
  std::string ip;
  std::string unique_id;  // upper case from the reply, else the candidate's
  std::string api_version;
  std::string model_id;
  bool reachable = false;
  bool is_bridge = false;

  [[nodiscard]] bool confirmed_bridge() const { return reachable && is_bridge && !unique_id.empty(); }
};

}  // namespace discovery
