#include "discovery/methods/BridgeDiscoveryTask.h"

#include <utility>

#include "discovery/methods/BridgeDiscoveryCallback.h"
#include "support/Logger.h"

namespace discovery {

using support::LogComponent;

BridgeDiscoveryTask::BridgeDiscoveryTask(std::vector<std::unique_ptr<IBridgeDiscoveryMethod>> methods) {
  for (auto& method : methods) {
    methods_.push_back(std::move(method));
  }
}

BridgeDiscoveryTask::~BridgeDiscoveryTask() {
  executor_.stop();
  drop_methods(false);
}

void BridgeDiscoveryTask::execute(std::function<void()> done) {
  bool finished = false;
  {
    std::lock_guard lock(mutex_);
    done_ = std::move(done);
    finished = search_next_method();
  }
  if (finished && done_) {
    done_();
  }
}

bool BridgeDiscoveryTask::search_next_method() {
  if (methods_.empty()) {
    support::log_debug(LogComponent::Discovery, "BridgeDiscovery: done searching; calling callback");
    return true;
  }
  IBridgeDiscoveryMethod& method = *methods_.front();
  support::log_debug(LogComponent::Discovery, "BridgeDiscovery: perform search method " +
                                                  std::to_string(static_cast<int>(method.get_class_type())));
  // Reports come on the dispatcher thread; the merge runs here, one at a time. A method that
  // the task has dropped reports nothing (its executor is gone with it).
  method.search(std::make_shared<BridgeDiscoveryCallback>(
      [this](const BridgeDiscoveryResultList& results, BridgeDiscoveryReturnCode) {
        executor_.execute([this, results] {
          for (const auto& result : results) {
            support::log_debug(LogComponent::Discovery, std::string("BridgeDiscovery: result found -> unique id: ") +
                                                            result->get_unique_id() + ", ip: " + result->get_ip() +
                                                            ", model ID: " + result->get_model_id());
          }
          merge_results(results);
        });
      }));
  return false;
}

void BridgeDiscoveryTask::merge_results(const BridgeDiscoveryResultList& results) {
  bool finished = false;
  std::unique_ptr<IBridgeDiscoveryMethod> finished_method;
  {
    std::lock_guard lock(mutex_);
    if (methods_.empty()) {
      return;  // stopped
    }
    for (const auto& result : results) {
      const auto [entry, inserted] = index_by_ip_.try_emplace(result->get_ip(), order_.size());
      if (inserted) {
        order_.push_back(result);
      } else {
        order_[entry->second] = result;
      }
    }
    support::log_debug(LogComponent::Discovery,
                       "BridgeDiscovery: done performing search method " +
                           std::to_string(static_cast<int>(methods_.front()->get_class_type())) +
                           "; total results found: " + std::to_string(results.size()));
    finished_method = std::move(methods_.front());
    methods_.pop_front();
    finished = search_next_method();
  }
  finished_method.reset();
  if (finished && done_) {
    done_();
  }
}

void BridgeDiscoveryTask::stop() { drop_methods(true); }

void BridgeDiscoveryTask::drop_methods(bool stop_current) {
  std::deque<std::unique_ptr<IBridgeDiscoveryMethod>> dropped;
  {
    std::lock_guard lock(mutex_);
    if (stop_current && !methods_.empty()) {
      methods_.front()->stop();
    }
    dropped.swap(methods_);
  }
  // Destroyed front to back, outside the lock: a method's end may wait for its own reports.
  while (!dropped.empty()) {
    dropped.pop_front();
  }
}

BridgeDiscoveryResultList BridgeDiscoveryTask::get_results() const {
  std::lock_guard lock(mutex_);
  return order_;
}

}  // namespace discovery
