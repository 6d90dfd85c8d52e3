/*
 * Checks a list of candidate addresses in parallel, one job for each, and collects those confirmed
 * as bridges. execute() sets the countdown and starts the jobs; each one ends in
 * on_check_ip_done(), and the last of them calls the completion. mutex_ guards the countdown and
 * the list, as checks may finish on different threads.
 */
#include "discovery/methods/BridgeDiscoveryCheckIpArrayTask.h"

#include <utility>

#include "discovery/methods/BridgeDiscoveryCheckIpTask.h"
#include "support/Job.h"
#include "support/Logger.h"

namespace discovery {

BridgeDiscoveryCheckIpArrayTask::BridgeDiscoveryCheckIpArrayTask(const std::vector<std::string>& addresses,
                                                                 BridgeFunction on_bridge)
    : on_bridge_(std::move(on_bridge)) {
  for (const auto& address : addresses) {
    candidates_.push_back(std::make_shared<BridgeDiscoveryResult>(address));
  }
}

BridgeDiscoveryCheckIpArrayTask::BridgeDiscoveryCheckIpArrayTask(BridgeDiscoveryResultList candidates,
                                                                 BridgeFunction on_bridge)
    : candidates_(std::move(candidates)), on_bridge_(std::move(on_bridge)) {}

void BridgeDiscoveryCheckIpArrayTask::execute(std::function<void()> done) {
  BridgeDiscoveryResultList candidates;
  {
    std::unique_lock lock(mutex_);
    if (candidates_.empty()) {
      // Released first, because done() may call get_bridges(), which takes the same non-recursive
      // mutex.
      lock.unlock();
      done();
      return;
    }
    done_ = std::move(done);
    // Set to the full count before any check starts, so a fast one cannot end the task early:
    // three candidates count 3, 2, 1, 0.
    pending_ = static_cast<uint32_t>(candidates_.size());
    candidates = candidates_;
  }
  for (const auto& candidate : candidates) {
    support::Job<BridgeDiscoveryCheckIpTask> check(std::make_shared<BridgeDiscoveryCheckIpTask>(candidate));
    const bool started = check.run(
        [self = shared_from_this()](BridgeDiscoveryCheckIpTask& finished) { self->on_check_ip_done(finished); });
    // A check that did not start is counted off with a fresh, unrun task; otherwise pending_ would
    // never reach 0 and done would not be called.
    if (!started) {
      BridgeDiscoveryCheckIpTask unchecked(candidate);
      on_check_ip_done(unchecked);
    }
  }
}

void BridgeDiscoveryCheckIpArrayTask::on_check_ip_done(const BridgeDiscoveryCheckIpTask& check) {
  std::function<void()> done;
  {
    std::lock_guard lock(mutex_);
    BridgeDiscoveryIpCheckResult result = check.get_result();
    if (result.confirmed_bridge()) {
      bridges_.push_back(result);
      if (on_bridge_) {
        // Gets the local copy, so its changes do not reach bridges_. It must not call
        // get_bridges(), as the lock is held.
        on_bridge_(result);
      }
    }
    // The test for 0 keeps the unsigned counter from wrapping around.
    if (pending_ == 0 || --pending_ != 0) {
      return;
    }
    support::log_debug(support::LogComponent::Discovery,
                       "BridgeDiscoveryCheckIpArrayTask: done processing; calling callback -> " +
                           std::to_string(bridges_.size()) + " results found");
    // Moved out to be called once, after the lock is released.
    done = std::move(done_);
  }
  if (done) {
    done();
  }
}

std::vector<BridgeDiscoveryIpCheckResult> BridgeDiscoveryCheckIpArrayTask::get_bridges() const {
  std::lock_guard lock(mutex_);
  return bridges_;
}

}  // namespace discovery
