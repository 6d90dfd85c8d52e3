#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "discovery/methods/BridgeDiscoveryIpCheckResult.h"
#include "discovery/methods/BridgeDiscoveryResult.h"
#include "support/JobTask.h"

namespace discovery {

class BridgeDiscoveryCheckIpTask;

// Checks every candidate at once and hands back the bridges among them.
class BridgeDiscoveryCheckIpArrayTask : public support::JobTask,
                                        public std::enable_shared_from_this<BridgeDiscoveryCheckIpArrayTask> {
 public:
  // Called once per confirmed bridge, one call at a time, under the task's lock.
  using BridgeFunction = std::function<void(BridgeDiscoveryIpCheckResult&)>;

  BridgeDiscoveryCheckIpArrayTask(const std::vector<std::string>& addresses, BridgeFunction on_bridge);
  BridgeDiscoveryCheckIpArrayTask(BridgeDiscoveryResultList candidates, BridgeFunction on_bridge);

  // Starts every check; checks under way run to their end (there is no stop).
  void execute(std::function<void()> done) override;

  // The bridges in the order their checks finished; read after the completion.
  [[nodiscard]] std::vector<BridgeDiscoveryIpCheckResult> get_bridges() const;

 private:
  void on_check_ip_done(const BridgeDiscoveryCheckIpTask& check);

  BridgeDiscoveryResultList candidates_;
  uint32_t pending_ = 0;
  std::vector<BridgeDiscoveryIpCheckResult> bridges_;
  BridgeFunction on_bridge_;
  std::function<void()> done_;
  mutable std::mutex mutex_;
};

}  // namespace discovery
