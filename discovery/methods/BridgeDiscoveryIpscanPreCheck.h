#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace discovery {

// May thin out the addresses that the IP scan checks.
class BridgeDiscoveryIpscanPreCheck {
 public:
  using AddressFunction = std::function<void(const std::string& address)>;
  // Returns the addresses to check; `on_found` records when an address became known.
  virtual std::vector<std::string> check(std::vector<std::string> addresses, const std::atomic<bool>* stop_flag,
                                         const AddressFunction& on_found) = 0;
  virtual ~BridgeDiscoveryIpscanPreCheck() = default;
};

// Passes every address on.
class BridgeDiscoveryIpscanPreCheckNoop : public BridgeDiscoveryIpscanPreCheck {
 public:
  std::vector<std::string> check(std::vector<std::string> addresses, const std::atomic<bool>*,
                                 const AddressFunction&) override {
    return addresses;
  }
};

// The process-wide pre-check, made on first use. Safe from several searches at once.
[[nodiscard]] std::shared_ptr<BridgeDiscoveryIpscanPreCheck> get_ipscan_pre_check();
// Installs another pre-check; empty brings back the pass-through one.
void set_ipscan_pre_check(std::shared_ptr<BridgeDiscoveryIpscanPreCheck> pre_check);

}  // namespace discovery
