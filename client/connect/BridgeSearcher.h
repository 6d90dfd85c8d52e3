#pragma once

#include <memory>
#include <mutex>

#include "client/config/BridgeSettings.h"
#include "client/connect/IBridgeSearcher.h"
#include "discovery/methods/BridgeDiscovery.h"
#include "discovery/methods/IBridgeDiscoveryCallback.h"

namespace huestream {

// Runs one search of the bridge discovery and turns its results into bridges. A searcher serves
// one search; a second Search on it is ignored.
//
// Threads: the result arrives on the discovery's dispatcher thread and holds the searcher weakly,
// so a searcher released during its search is never called back.
class BridgeSearcher : public IBridgeSearcher,
                       public discovery::IBridgeDiscoveryCallback,
                       public std::enable_shared_from_this<BridgeSearcher> {
 public:
  explicit BridgeSearcher(std::shared_ptr<BridgeSettings> settings);
  ~BridgeSearcher() override;

  void Search(bool bruteForce, BridgeSearchCallback callback) override;
  void Search(BridgeSearchCallback callback) override;
  void Abort() override;
  void operator()(const discovery::BridgeDiscoveryResultList& results,
                  discovery::BridgeDiscoveryReturnCode code) override;

 private:
  std::mutex mutex_;
  BridgeSearchCallback callback_;
  std::shared_ptr<BridgeSettings> settings_;
  std::shared_ptr<discovery::BridgeDiscovery> discovery_;
};

}  // namespace huestream
