#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "discovery/mdns/IHueMDNSService.h"
#include "discovery/methods/BridgeDiscoveryCheckIpArrayTask.h"
#include "discovery/methods/BridgeDiscoveryEvents.h"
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
        request_id_(request_id),
        notifier_(std::move(notifier)),
        queue_(support::OperationalQueue::create()),
        executor_(queue_) {}

  ~BridgeDiscoveryMDNSTaskOf() override { executor_.stop(); }

  void execute(std::function<void()> done) override {
    {
      std::lock_guard lock(mutex_);
      start_time_ = now_ticks();
    }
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

  [[nodiscard]] BridgeDiscoveryResultList get_results() const {
    std::lock_guard lock(mutex_);
    return results_;
  }

 private:
  void on_search_window_end(const std::shared_ptr<IHueMDNSService>& browser, const std::function<void()>& done) {
    const auto found = browser->get_results();
    std::vector<std::string> addresses;
    {
      std::lock_guard lock(mutex_);
      for (const auto& [host, result] : found) {
        found_times_[result.ip] = result.seconds;
        addresses.push_back(result.ip);
      }
    }
    if (stop_flag_.load()) {
      return;
    }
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

  void on_ip_check_result(const BridgeDiscoveryIpCheckResult& result) {
    double duration = 0.0;
    {
      std::lock_guard lock(mutex_);
      results_.push_back(
          std::make_shared<BridgeDiscoveryResult>(result.unique_id, result.ip, result.api_version, result.model_id));
      duration = found_times_.try_emplace(result.ip, 0.0).first->second;
    }
    if (notifier_) {
      notifier_->notify_bridge_discovered({request_id_, IBridgeDiscovery::MDNS, duration, result.ip});
    }
  }

  HueMDNSServiceFactory service_factory_;
  const double window_seconds_;
  BridgeDiscoveryResultList results_;
  std::atomic<bool> stop_flag_{false};
  std::optional<int64_t> start_time_;
  const RequestId request_id_;
  const std::shared_ptr<IBridgeDiscoveryEventNotifier> notifier_;
  std::unordered_map<std::string, double> found_times_;
  mutable std::mutex mutex_;
  std::shared_ptr<support::OperationalQueue> queue_;
  support::QueueExecutor executor_;
};

using BridgeDiscoveryMDNSTask = BridgeDiscoveryMDNSTaskOf<BridgeDiscoveryCheckIpArrayTask>;

}  // namespace discovery
