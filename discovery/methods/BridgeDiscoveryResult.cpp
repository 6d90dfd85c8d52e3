#include "discovery/methods/BridgeDiscoveryResult.h"

#include <utility>

namespace discovery {

BridgeDiscoveryResult::BridgeDiscoveryResult(std::string unique_id, std::string ip, std::string api_version,
                                             std::string model_id)
    : unique_id_(std::move(unique_id)),
      ip_(std::move(ip)),
      api_version_(std::move(api_version)),
      model_id_(std::move(model_id)) {}

BridgeDiscoveryResult::BridgeDiscoveryResult(std::string ip) : ip_(std::move(ip)) {}

}  // namespace discovery
