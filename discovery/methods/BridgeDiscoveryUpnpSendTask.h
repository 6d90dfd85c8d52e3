#pragma once

#include <atomic>
#include <functional>

#include "support/JobTask.h"
#include "support/SocketUdp.h"

namespace discovery {

// Sends the one SSDP search request.
class BridgeDiscoveryUpnpSendTask : public support::JobTask {
 public:
  explicit BridgeDiscoveryUpnpSendTask(support::SocketUdp* socket) : socket_(socket) {}
  void execute(std::function<void()> done) override;
  [[nodiscard]] bool was_sent() const { return sent_.load(); }

 private:
  std::atomic<bool> sent_{false};
  support::SocketUdp* socket_;  // owned by the UPnP task, which outlives this send
};

}  // namespace discovery
