#pragma once

#include "discovery/methods/BridgeDiscoveryEvents.h"

namespace discovery {

// Turns the course of a search into events.
class IBridgeDiscoveryEventNotifier {
 public:
  virtual ~IBridgeDiscoveryEventNotifier() = default;
  virtual void notify_discovery_finished(const BridgeDiscoveryFinishedEvent& event) = 0;
  virtual void notify_method_finished(const BridgeDiscoveryMethodFinishedEvent& event) = 0;
  virtual void notify_bridge_discovered(const BridgeDiscoveredEvent& event) = 0;
  virtual void notify_method_started(const BridgeDiscoveryMethodStartedEvent& event) = 0;
  virtual void notify_discovery_started(const BridgeDiscoveryStartedEvent& event) = 0;
};

}  // namespace discovery
