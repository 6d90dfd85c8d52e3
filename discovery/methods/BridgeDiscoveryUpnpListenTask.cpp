#include "discovery/methods/BridgeDiscoveryUpnpListenTask.h"

#include <utility>

#include "support/Logger.h"

namespace discovery {

void BridgeDiscoveryUpnpListenTask::execute(std::function<void()> done) {
  const bool started = socket_->async_receive(512, [this, done](const support::SocketError& error, std::string data) {
    if (error.code == 0 && !data.empty()) {
      text_ = std::move(data);
      support::log_debug(support::LogComponent::Network, "BridgeDiscoveryUpnp: received response: " + text_ +
                                                             ", bytes:" + std::to_string(text_.size()));
    } else {
      failed_ = error.code != 0;
    }
    done();
  });
  if (!started) {
    failed_ = true;
    done();
  }
}

}  // namespace discovery
