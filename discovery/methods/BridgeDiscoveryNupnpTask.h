#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "discovery/methods/BridgeDiscoveryEvents.h"
#include "discovery/methods/BridgeDiscoveryFoundBridges.h"
#include "discovery/methods/BridgeDiscoveryResult.h"
#include "discovery/methods/IBridgeDiscoveryEventNotifier.h"
#include "support/JobTask.h"
#include "support/http/HttpRequestError.h"
#include "support/http/HttpRequestOptions.h"
#include "support/http/IHttpResponse.h"

namespace discovery {

// Asks the web service for bridge addresses and checks each address it names.
class BridgeDiscoveryNupnpTask : public support::JobTask,
                                 public std::enable_shared_from_this<BridgeDiscoveryNupnpTask> {
 public:
  BridgeDiscoveryNupnpTask(std::string url, RequestId request_id,
                           std::shared_ptr<IBridgeDiscoveryEventNotifier> notifier);

  void execute(std::function<void()> done) override;

  [[nodiscard]] BridgeDiscoveryResultList get_results() const;
  [[nodiscard]] static support::HttpRequestOptions get_request_options();
  // The candidates named by the service's reply; empty (with an error line) when there are none.
  [[nodiscard]] static BridgeDiscoveryResultList parse_response(const support::HttpRequestError* error,
                                                                const support::IHttpResponse* response);

 private:
  void check(const BridgeDiscoveryResultList& candidates, std::function<void()> done);

  const std::string url_;
  // The found time of an address is when the service's answer named it.
  BridgeDiscoveryFoundBridges found_;
  std::optional<int64_t> start_time_;  // guarded by mutex_
  mutable std::mutex mutex_;
};

}  // namespace discovery
