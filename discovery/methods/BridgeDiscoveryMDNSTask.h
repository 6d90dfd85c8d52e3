#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "discovery/mdns/IHueMDNSService.h"
#include "discovery/methods/BridgeDiscoveryCheckIpArrayTask.h"
#include "discovery/methods/BridgeDiscoveryEvents.h"
#include "discovery/methods/BridgeDiscoveryFoundBridges.h"
#include "discovery/methods/BridgeDiscoveryIpCheckResult.h"
#include "discovery/methods/BridgeDiscoveryResult.h"
#include "discovery/methods/IBridgeDiscoveryEventNotifier.h"
#include "support/Job.h"
#include "support/JobTask.h"
#include "support/Logger.h"
#include "support/OperationalQueue.h"
#include "support/QueueExecutor.h"

namespace discovery {

using HueMDNSServiceFactory =
    std::function<std::unique_ptr<IHueMDNSService>(std::shared_ptr<support::OperationalQueue> queue)>;

// The default browser: a HueMDNSService that processes in steps of 1000 ms.
[[nodiscard]] std::unique_ptr<IHueMDNSService> make_hue_mdns_service(std::shared_ptr<support::OperationalQueue> queue);

// Lets a browser listen for the search window, then checks every address it learned.
template <typename CheckTask>
class BridgeDiscoveryMDNSTaskOf : public support::JobTask,
                                  public std::enable_shared_from_this<BridgeDiscoveryMDNSTaskOf<CheckTask>> {
 public:
  BridgeDiscoveryMDNSTaskOf(RequestId request_id, std::shared_ptr<IBridgeDiscoveryEventNotifier> notifier,
                            double window_seconds, HueMDNSServiceFactory service_factory)
      : service_factory_(std::move(service_factory)),
        window_seconds_(window_seconds),
        found_(IBridgeDiscovery::MDNS, request_id, std::move(notifier)),
        queue_(support::OperationalQueue::create()),
        executor_(queue_) {}

  ~BridgeDiscoveryMDNSTaskOf() override { executor_.stop(); }

  void execute(std::function<void()> done) override {
    std::shared_ptr<IHueMDNSService> browser = service_factory_(queue_);
    const auto window = std::chrono::milliseconds(static_cast<int64_t>(1000.0 * window_seconds_));
    executor_.execute_at(
        support::QueueExecutor::Clock::now() + window,
        [self = this->shared_from_this(), browser, done] { self->on_search_window_end(browser, done); });
  }

  // Ends the window now: the browser is released (its traffic stops) and nothing is checked.
  void stop() override {
    stop_flag_.exchange(true);
    executor_.stop();
  }

  [[nodiscard]] BridgeDiscoveryResultList get_results() const { return found_.get_results(); }

 private:
  // The window ended: a stopped task only notes the found times; otherwise every address that
  // the browser learned is checked.
  void on_search_window_end(const std::shared_ptr<IHueMDNSService>& browser, const std::function<void()>& done) {
    update_found_times(browser->get_results());
    if (stop_flag_.load()) {
      return;
    }
    check_ip_addresses(get_ip_addresses(browser->get_results()), done);
  }

  void update_found_times(const std::map<std::string, HueMDNSServiceResult>& found) {
    for (const auto& [host, result] : found) {
      found_.set_found_time(result.ip, result.seconds);
    }
  }

  // In ascending host name; an address that two hosts share is checked twice.
  static std::vector<std::string> get_ip_addresses(const std::map<std::string, HueMDNSServiceResult>& found) {
    std::vector<std::string> addresses;
    for (const auto& [host, result] : found) {
      addresses.push_back(result.ip);
    }
    return addresses;
  }

  void check_ip_addresses(const std::vector<std::string>& addresses, const std::function<void()>& done) {
    auto self = this->shared_from_this();
    auto check = std::make_shared<support::Job<CheckTask>>(std::make_shared<CheckTask>(
        addresses, [self](BridgeDiscoveryIpCheckResult& result) { self->on_ip_check_result(result); }));
    const bool started = check->run([done](CheckTask&) {
      support::log_debug(support::LogComponent::Discovery,
                         "BridgeDiscoveryMDNSTask: done processing; calling callback");
      done();
    });
    if (!started) {
      done();
    }
  }

  void on_ip_check_result(const BridgeDiscoveryIpCheckResult& result) { found_.add(result); }

  HueMDNSServiceFactory service_factory_;
  const double window_seconds_;
  // The found times are the browser's: measured from its start.
  BridgeDiscoveryFoundBridges found_;
  std::atomic<bool> stop_flag_{false};
  std::shared_ptr<support::OperationalQueue> queue_;
  support::QueueExecutor executor_;
};

using BridgeDiscoveryMDNSTask = BridgeDiscoveryMDNSTaskOf<BridgeDiscoveryCheckIpArrayTask>;

}  // namespace discovery
