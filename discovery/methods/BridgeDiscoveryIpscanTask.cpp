#include "discovery/methods/BridgeDiscoveryIpscanTask.h"

#include <utility>

#include "discovery/methods/BridgeDiscoveryCheckIpArrayTask.h"
#include "discovery/methods/BridgeDiscoveryIpscanPreCheck.h"
#include "discovery/methods/BridgeDiscoveryMethodUtil.h"
#include "support/Job.h"
#include "support/Logger.h"
#include "support/OperationalQueue.h"

namespace discovery {

using support::LogComponent;

BridgeDiscoveryIpscanTask::BridgeDiscoveryIpscanTask(RequestId request_id,
                                                     std::shared_ptr<IBridgeDiscoveryEventNotifier> notifier)
    : found_(IBridgeDiscovery::IPSCAN, request_id, std::move(notifier)),
      executor_(support::OperationalQueue::create()) {}

BridgeDiscoveryIpscanTask::~BridgeDiscoveryIpscanTask() { executor_.stop(); }

void BridgeDiscoveryIpscanTask::execute(std::function<void()> done) {
  {
    std::lock_guard lock(mutex_);
    start_time_ = now_ticks();
  }
  executor_.execute([self = shared_from_this(), done = std::move(done)] { self->scan(done); });
}

void BridgeDiscoveryIpscanTask::stop() { stop_flag_.exchange(true); }

std::vector<std::string> BridgeDiscoveryIpscanTask::build_address_list() {
  const auto interface = BridgeDiscoveryMethodUtil::get_network_interfaces();
  if (!interface) {
    support::log_error(LogComponent::Discovery, "BridgeDiscoveryIpscan: no valid network interface available");
    return {};
  }
  support::log_debug(LogComponent::Discovery, "BridgeDiscoveryIpscan: network interface found -> name: " +
                                                  interface->name + ", ip: " + interface->ip);
  return BridgeDiscoveryMethodUtil::get_subnet_ip_addresses({interface->ip});
}

void BridgeDiscoveryIpscanTask::scan(std::function<void()> done) {
  if (stop_flag_.load()) {
    return;  // stopped before the scan began: nothing is asked
  }
  auto self = shared_from_this();
  const BridgeDiscoveryIpscanPreCheck::AddressFunction on_found = [self](const std::string& address) {
    self->record_found_time(address);
  };
  const auto pre_check = get_ipscan_pre_check();
  const auto addresses = pre_check->check(build_address_list(), &stop_flag_, on_found);
  auto array =
      std::make_shared<support::Job<BridgeDiscoveryCheckIpArrayTask>>(std::make_shared<BridgeDiscoveryCheckIpArrayTask>(
          addresses, [self](BridgeDiscoveryIpCheckResult& result) { self->on_ip_check_result(result); }));
  if (!array->run([done](BridgeDiscoveryCheckIpArrayTask&) { done(); })) {
    done();
  }
}

void BridgeDiscoveryIpscanTask::record_found_time(const std::string& address) {
  double seconds = 0.0;
  {
    std::lock_guard lock(mutex_);
    seconds = start_time_ ? seconds_since(*start_time_) : 0.0;
  }
  found_.set_found_time(address, seconds);
}

void BridgeDiscoveryIpscanTask::on_ip_check_result(const BridgeDiscoveryIpCheckResult& result) { found_.add(result); }

BridgeDiscoveryResultList BridgeDiscoveryIpscanTask::get_results() const { return found_.get_results(); }

}  // namespace discovery
