#pragma once

#include "discovery/methods/IBridgeDiscoveryEventNotifier.h"
#include "support/QueueExecutor.h"

namespace discovery {

// Builds each event's name and attributes and hands them to the event function on the
// dispatcher thread, in the order notified. Destroying it drops events not yet delivered.
class BridgeDiscoveryEventNotifier : public IBridgeDiscoveryEventNotifier {
 public:
  explicit BridgeDiscoveryEventNotifier(BridgeDiscoveryEventCallback callback);
  ~BridgeDiscoveryEventNotifier() override;

  void notify_discovery_finished(const BridgeDiscoveryFinishedEvent& event) override;
  void notify_method_finished(const BridgeDiscoveryMethodFinishedEvent& event) override;
  void notify_bridge_discovered(const BridgeDiscoveredEvent& event) override;
  void notify_method_started(const BridgeDiscoveryMethodStartedEvent& event) override;
  void notify_discovery_started(const BridgeDiscoveryStartedEvent& event) override;

 private:
  void post(std::string name, BridgeDiscoveryEventAttributes attributes);

  BridgeDiscoveryEventCallback callback_;
  support::QueueExecutor executor_;
};

}  // namespace discovery
