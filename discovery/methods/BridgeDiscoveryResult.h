#pragma once

#include <memory>
#include <string>
#include <vector>

namespace discovery {

// One bridge found by discovery. The IP address is the key by which results of
// several methods are merged.
class BridgeDiscoveryResult {
 public:
  BridgeDiscoveryResult(std::string unique_id, std::string ip, std::string api_version, std::string model_id);
  explicit BridgeDiscoveryResult(std::string ip);

  // Texts that live as long as this record.
  [[nodiscard]] const char* get_unique_id() const { return unique_id_.c_str(); }
  [[nodiscard]] const char* get_ip() const { return ip_.c_str(); }
  [[nodiscard]] const char* get_api_version() const { return api_version_.c_str(); }
  [[nodiscard]] const char* get_model_id() const { return model_id_.c_str(); }

 private:
  std::string unique_id_;
  std::string ip_;
  std::string api_version_;
  std::string model_id_;
};

using BridgeDiscoveryResultPtr = std::shared_ptr<BridgeDiscoveryResult>;
using BridgeDiscoveryResultList = std::vector<BridgeDiscoveryResultPtr>;

}  // namespace discovery
