#include <string>

#include "discovery/mdns/MdnsCore.h"
#include "support/Logger.h"

// The core's lines carry the name of the subsystem that runs it.
void kv_mdns_core_log_line(int severity, const char* text) {
  const std::string line = std::string("BridgeDiscovery: ") + (text != nullptr ? text : "");
  if (severity <= 3) {
    support::log_error(support::LogComponent::Discovery, line);
  } else if (severity == 4) {
    support::log_warning(support::LogComponent::Discovery, line);
  } else {
    support::log_debug(support::LogComponent::Discovery, line);
  }
}
