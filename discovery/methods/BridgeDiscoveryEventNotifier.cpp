/*
 * Turns typed discovery events into a name and a map of text attributes, and delivers them through
 * a queue. Each notify method formats its event on the calling thread and passes it to post(),
 * which queues the call of the event function. The caller therefore never waits for the listener.
 */
#include "discovery/methods/BridgeDiscoveryEventNotifier.h"

#include <utility>

#include "support/OperationalQueue.h"

namespace discovery {

BridgeDiscoveryEventNotifier::BridgeDiscoveryEventNotifier(BridgeDiscoveryEventCallback callback)
    : callback_(std::move(callback)), executor_(support::OperationalQueue::dispatcher()) {}

// Queued entries hold a bare this, so the executor is stopped while callback_ still exists.
BridgeDiscoveryEventNotifier::~BridgeDiscoveryEventNotifier() { executor_.stop(); }

void BridgeDiscoveryEventNotifier::post(std::string name, BridgeDiscoveryEventAttributes attributes) {
  // Name and attributes are moved into the entry, because the caller's event may be gone when it
  // runs.
  executor_.execute([this, name = std::move(name), attributes = std::move(attributes)] {
    if (callback_) {
      callback_(name, attributes);
    }
  });
}

void BridgeDiscoveryEventNotifier::notify_discovery_started(const BridgeDiscoveryStartedEvent& event) {
  post("discovery started", {{"request id", request_id_to_string(event.request_id)}});
}

void BridgeDiscoveryEventNotifier::notify_method_started(const BridgeDiscoveryMethodStartedEvent& event) {
  // An option without a name still gives a "method" attribute, with empty text.
  post("discovery method started", {{"request id", request_id_to_string(event.request_id)},
                                    {"method", bridge_discovery_option_to_string(event.method)}});
}

void BridgeDiscoveryEventNotifier::notify_method_finished(const BridgeDiscoveryMethodFinishedEvent& event) {
  // The duration is sent as whole milliseconds in text: 1.5 seconds becomes "1500".
  post("discovery method finished", {{"request id", request_id_to_string(event.request_id)},
                                     {"method", bridge_discovery_option_to_string(event.method)},
                                     {"duration", duration_to_string(event.duration)},
                                     {"status", bridge_discovery_status_to_string(event.status)}});
}

void BridgeDiscoveryEventNotifier::notify_bridge_discovered(const BridgeDiscoveredEvent& event) {
  // This duration tells when the address was learned, not when the check confirmed it.
  post("bridge discovered", {{"request id", request_id_to_string(event.request_id)},
                             {"method", bridge_discovery_option_to_string(event.method)},
                             {"duration", duration_to_string(event.duration)},
                             {"bridge ip", event.bridge_ip}});
}

void BridgeDiscoveryEventNotifier::notify_discovery_finished(const BridgeDiscoveryFinishedEvent& event) {
  // Carries no method, since it closes the whole search.
  post("discovery finished", {{"request id", request_id_to_string(event.request_id)},
                              {"duration", duration_to_string(event.duration)},
                              {"status", bridge_discovery_status_to_string(event.status)}});
}

}  // namespace discovery
