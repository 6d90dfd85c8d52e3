#include "discovery/methods/BridgeDiscoveryNupnpTask.h"

#include <utility>

#include "discovery/methods/BridgeDiscoveryCheckIpArrayTask.h"
#include "discovery/methods/BridgeDiscoverySettings.h"
#include "support/Job.h"
#include "support/Json.h"
#include "support/Logger.h"
#include "support/http/HttpRequestTask.h"

namespace discovery {

using support::LogComponent;

BridgeDiscoveryNupnpTask::BridgeDiscoveryNupnpTask(std::string url, RequestId request_id,
                                                   std::shared_ptr<IBridgeDiscoveryEventNotifier> notifier)
    : url_(std::move(url)), found_(IBridgeDiscovery::NUPNP, request_id, std::move(notifier)) {}

support::HttpRequestOptions BridgeDiscoveryNupnpTask::get_request_options() { return get_nupnp_request_options(); }

void BridgeDiscoveryNupnpTask::execute(std::function<void()> done) {
  {
    std::lock_guard lock(mutex_);
    start_time_ = now_ticks();
  }
  auto request = std::make_shared<support::Job<support::HttpRequestTask>>(
      std::make_shared<support::HttpRequestTask>("GET", url_, std::string(), get_request_options()));
  const bool started = request->run([self = shared_from_this(), done](support::HttpRequestTask& finished) {
    const auto error = finished.get_error();
    const auto response = finished.get_response();
    self->check(parse_response(&error, &response), done);
  });
  if (!started) {
    check(parse_response(nullptr, nullptr), done);
  }
}

BridgeDiscoveryResultList BridgeDiscoveryNupnpTask::parse_response(const support::HttpRequestError* error,
                                                                   const support::IHttpResponse* response) {
  if (error == nullptr || response == nullptr || error->get_code() != 0) {
    support::log_error(LogComponent::Discovery, "BridgeDiscoveryNupnpTask: http request failed");
    return {};
  }
  const auto json = support::json::ParseDocument(response->get_body());
  if (!json) {
    support::log_error(LogComponent::Discovery, "BridgeDiscoveryNupnpTask: invalid json");
    return {};
  }
  BridgeDiscoveryResultList candidates;
  if (!json->is_structured()) {
    return candidates;
  }
  for (const auto& child : *json) {
    // An address that is not text counts as missing.
    const std::string* address = support::json::FindText(child, "internalipaddress");
    if (address == nullptr) {
      support::log_error(LogComponent::Discovery, "BridgeDiscoveryNupnpTask: missing internalipaddress node");
      continue;
    }
    candidates.push_back(std::make_shared<BridgeDiscoveryResult>("", *address, "", ""));
  }
  return candidates;
}

void BridgeDiscoveryNupnpTask::check(const BridgeDiscoveryResultList& candidates, std::function<void()> done) {
  double seconds = 0.0;
  {
    std::lock_guard lock(mutex_);
    seconds = start_time_ ? seconds_since(*start_time_) : 0.0;
  }
  for (const auto& candidate : candidates) {
    found_.set_found_time(candidate->get_ip(), seconds);
  }
  for (const auto& candidate : candidates) {
    support::log_debug(LogComponent::Discovery, std::string("BridgeDiscovery: submitting IP check for: ") +
                                                    candidate->get_unique_id() + ", ip: " + candidate->get_ip());
  }
  auto array = std::make_shared<support::Job<BridgeDiscoveryCheckIpArrayTask>>(
      std::make_shared<BridgeDiscoveryCheckIpArrayTask>(candidates, nullptr));
  array->run([self = shared_from_this(), done](BridgeDiscoveryCheckIpArrayTask& finished) {
    for (const auto& bridge : finished.get_bridges()) {
      self->found_.add(bridge);
    }
    done();
  });
}

BridgeDiscoveryResultList BridgeDiscoveryNupnpTask::get_results() const { return found_.get_results(); }

}  // namespace discovery
