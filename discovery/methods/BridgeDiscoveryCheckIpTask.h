#pragma once

#include <functional>
#include <memory>

#include "discovery/methods/BridgeDiscoveryIpCheckResult.h"
#include "discovery/methods/BridgeDiscoveryResult.h"
#include "support/JobTask.h"
#include "support/http/HttpRequestError.h"
#include "support/http/IHttpResponse.h"

namespace discovery {

// Asks one candidate address for the configuration that a bridge gives without a user.
class BridgeDiscoveryCheckIpTask : public support::JobTask,
                                   public std::enable_shared_from_this<BridgeDiscoveryCheckIpTask> {
 public:
  explicit BridgeDiscoveryCheckIpTask(BridgeDiscoveryResultPtr candidate);

  void execute(std::function<void()> done) override;

  // Read after the job completed.
  [[nodiscard]] const BridgeDiscoveryIpCheckResult& get_result() const { return result_; }

 private:
  void on_response(const support::HttpRequestError& error, const support::IHttpResponse& response);
  // The result of a candidate that is no bridge: it answered (reachable) or did not.
  void mark_no_bridge(bool reachable);

  BridgeDiscoveryResultPtr candidate_;
  BridgeDiscoveryIpCheckResult result_;
};

}  // namespace discovery
