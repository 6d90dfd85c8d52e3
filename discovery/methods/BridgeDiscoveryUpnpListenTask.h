#pragma once

#include <functional>
#include <string>

#include "support/JobTask.h"
#include "support/SocketUdp.h"

namespace discovery {

// Receives one datagram.
class BridgeDiscoveryUpnpListenTask : public support::JobTask {
 public:
  explicit BridgeDiscoveryUpnpListenTask(support::SocketUdp* socket) : socket_(socket) {}
  void execute(std::function<void()> done) override;
  // The datagram; empty when the receive failed. Read after the completion.
  [[nodiscard]] const std::string& get_text() const { return text_; }
  [[nodiscard]] bool failed() const { return failed_; }

 private:
  support::SocketUdp* socket_;  // owned by the UPnP task, which outlives this receive
  std::string text_;
  bool failed_ = false;
};

}  // namespace discovery
