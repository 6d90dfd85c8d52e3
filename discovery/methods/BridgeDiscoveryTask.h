#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "discovery/methods/IBridgeDiscoveryMethod.h"
#include "support/JobTask.h"
#include "support/QueueExecutor.h"

namespace discovery {

// One search: runs its methods one after another and merges what they find by IP address.
// A later method's record for an address replaces the earlier one in its place.
class BridgeDiscoveryTask : public support::JobTask {
 public:
  explicit BridgeDiscoveryTask(std::vector<std::unique_ptr<IBridgeDiscoveryMethod>> methods);
  ~BridgeDiscoveryTask() override;

  void execute(std::function<void()> done) override;
  // Stops the method in progress and drops every method left.
  void stop() override;

  // The merged results, in order of first discovery. Any thread.
  [[nodiscard]] BridgeDiscoveryResultList get_results() const;

 private:
  // Starts the next method; true when none is left (the caller then calls done, unlocked).
  bool search_next_method();
  void merge_results(const BridgeDiscoveryResultList& results);
  // Empties the queue, stopping the method in progress first when asked.
  void drop_methods(bool stop_current);

  support::QueueExecutor executor_;
  mutable std::mutex mutex_;
  std::deque<std::unique_ptr<IBridgeDiscoveryMethod>> methods_;
  std::vector<BridgeDiscoveryResultPtr> order_;
  std::unordered_map<std::string, size_t> index_by_ip_;
  std::function<void()> done_;
};

}  // namespace discovery
