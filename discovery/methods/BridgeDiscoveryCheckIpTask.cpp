#include "discovery/methods/BridgeDiscoveryCheckIpTask.h"

#include <utility>

#include "discovery/methods/BridgeDiscoveryConst.h"
#include "discovery/methods/BridgeDiscoveryMethodUtil.h"
#include "discovery/methods/BridgeDiscoverySettings.h"
#include "support/Job.h"
#include "support/Logger.h"
#include "support/http/HttpRequestTask.h"

namespace discovery {

BridgeDiscoveryCheckIpTask::BridgeDiscoveryCheckIpTask(BridgeDiscoveryResultPtr candidate)
    : candidate_(std::move(candidate)) {}

void BridgeDiscoveryCheckIpTask::mark_no_bridge(bool reachable) {
  result_ = BridgeDiscoveryIpCheckResult{};
  result_.ip = candidate_->get_ip();
  result_.reachable = reachable;
}

void BridgeDiscoveryCheckIpTask::execute(std::function<void()> done) {
  // Only a dotted IPv4 address, with a port at most, is asked: a text from the network
  // never chooses the host, the path or credentials of the request.
  const auto address = BridgeDiscoveryMethodUtil::get_check_address(candidate_->get_ip());
  if (!address) {
    support::log_warning(
        support::LogComponent::Discovery,
        std::string("BridgeDiscoveryCheckIpTask: not an address, not checked: ") + candidate_->get_ip());
    mark_no_bridge(false);
    done();
    return;
  }
  const std::string url = "http://" + *address + std::string(kCandidateCheckPath);
  auto request = std::make_shared<support::Job<support::HttpRequestTask>>(
      std::make_shared<support::HttpRequestTask>("GET", url, std::string(), get_check_request_options()));
  const bool started = request->run([self = shared_from_this(), done](support::HttpRequestTask& finished) {
    self->on_response(finished.get_error(), finished.get_response());
    done();
  });
  if (!started) {
    mark_no_bridge(false);
    done();
  }
}

void BridgeDiscoveryCheckIpTask::on_response(const support::HttpRequestError& error,
                                             const support::IHttpResponse& response) {
  if (error.get_code() != 0) {
    mark_no_bridge(false);
    return;
  }
  const int status = response.get_status_code();
  if (status < 200 || status > 299) {
    // A device that refused the request is no bridge, whatever its reply names.
    mark_no_bridge(true);
    return;
  }
  result_ = BridgeDiscoveryMethodUtil::parse_bridge_config_result(*candidate_, response.get_body());
}

}  // namespace discovery
