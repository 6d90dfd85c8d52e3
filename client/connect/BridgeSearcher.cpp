#include "client/connect/BridgeSearcher.h"

namespace huestream {

BridgeSearcher::BridgeSearcher(std::shared_ptr<BridgeSettings> settings) : settings_(std::move(settings)) {}

BridgeSearcher::~BridgeSearcher() = default;

void BridgeSearcher::Search(bool bruteForce, BridgeSearchCallback callback) {
  std::shared_ptr<discovery::BridgeDiscovery> running;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (discovery_) {
      return;
    }
    callback_ = std::move(callback);
    discovery_ = std::make_shared<discovery::BridgeDiscovery>();
    running = discovery_;
  }
  std::weak_ptr<BridgeSearcher> weak = weak_from_this();
  auto deliver = [weak](discovery::BridgeDiscoveryResultList results, discovery::BridgeDiscoveryReturnCode code) {
    if (auto self = weak.lock()) {
      (*self)(results, code);
    }
  };
  if (bruteForce) {
    running->search(
        discovery::IBridgeDiscovery::MDNS | discovery::IBridgeDiscovery::NUPNP | discovery::IBridgeDiscovery::IPSCAN,
        deliver);
  } else {
    running->search(deliver);
  }
}

void BridgeSearcher::Search(BridgeSearchCallback callback) { Search(false, std::move(callback)); }

void BridgeSearcher::Abort() {
  std::shared_ptr<discovery::BridgeDiscovery> running;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    running.swap(discovery_);
  }
  if (running) {
    running->stop();
  }
}

void BridgeSearcher::operator()(const discovery::BridgeDiscoveryResultList& results,
                                discovery::BridgeDiscoveryReturnCode code) {
  BridgeSearchCallback callback;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    callback = callback_;
  }
  if (!callback) {
    return;
  }
  auto bridges = std::make_shared<BridgeList>();
  if (code == 0) {
    for (const auto& result : results) {
      if (!result) continue;
      auto bridge = std::make_shared<Bridge>(settings_);
      bridge->SetId(result->get_unique_id());
      bridge->SetIpAddress(result->get_ip());
      bridge->SetIsValidIp(true);
      bridge->SetApiversion(result->get_api_version());
      bridge->SetModelId(result->get_model_id());
      bridges->push_back(bridge);
    }
  }
  callback(bridges);
}

}  // namespace huestream
