#include "discovery/methods/BridgeDiscoveryUpnpSendTask.h"

#include <string>

#include "discovery/methods/BridgeDiscoveryConst.h"
#include "support/Logger.h"

namespace discovery {

void BridgeDiscoveryUpnpSendTask::execute(std::function<void()> done) {
  support::log_debug(support::LogComponent::Discovery,
                     "BridgeDiscoveryUpnp: sending discovery message -> ip: " + std::string(kSsdpGroup) +
                         ",port: " + std::to_string(kSsdpPort));
  const bool started = socket_->async_send_to(
      std::string(kSsdpSearchMessage), support::Endpoint{std::string(kSsdpGroup), kSsdpPort},
      [this, done](const support::SocketError& error, std::size_t bytes) {
        if (error.code != 0) {
          sent_ = false;
          support::log_error(support::LogComponent::Discovery,
                             "BridgeDiscoveryUpnp: callback called; sending failed, bytes:" + std::to_string(bytes));
        } else {
          sent_ = true;
          support::log_debug(support::LogComponent::Discovery,
                             "BridgeDiscoveryUpnp: callback called; sending ok, bytes:" + std::to_string(bytes));
        }
        done();
      });
  if (!started) {
    done();
  }
}

}  // namespace discovery
