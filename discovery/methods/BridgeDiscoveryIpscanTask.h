#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "discovery/methods/BridgeDiscoveryEvents.h"
#include "discovery/methods/BridgeDiscoveryFoundBridges.h"
#include "discovery/methods/BridgeDiscoveryIpCheckResult.h"
#include "discovery/methods/BridgeDiscoveryResult.h"
#include "discovery/methods/IBridgeDiscoveryEventNotifier.h"
#include "support/JobTask.h"
#include "support/QueueExecutor.h"

namespace discovery {

// Checks the 254 host addresses of the chosen interface's subnet, all at once.
class BridgeDiscoveryIpscanTask : public support::JobTask,
                                  public std::enable_shared_from_this<BridgeDiscoveryIpscanTask> {
 public:
  BridgeDiscoveryIpscanTask(RequestId request_id, std::shared_ptr<IBridgeDiscoveryEventNotifier> notifier);
  ~BridgeDiscoveryIpscanTask() override;

  void execute(std::function<void()> done) override;
  // Sets the stop flag; checks under way run to their end.
  void stop() override;

  [[nodiscard]] BridgeDiscoveryResultList get_results() const;
  // prefix.1 to prefix.254 of the chosen interface; empty (with an error line) without one.
  [[nodiscard]] static std::vector<std::string> build_address_list();

 private:
  void scan(std::function<void()> done);
  void record_found_time(const std::string& address);
  void on_ip_check_result(const BridgeDiscoveryIpCheckResult& result);

  BridgeDiscoveryFoundBridges found_;
  std::atomic<bool> stop_flag_{false};
  std::optional<int64_t> start_time_;  // guarded by mutex_
  mutable std::mutex mutex_;
  support::QueueExecutor executor_;
};

}  // namespace discovery
