#pragma once

#include <map>
#include <string>

#include "support/NonCopyableBase.h"

namespace discovery {

struct HueMDNSServiceResult {
  std::string ip;        // dotted IPv4 text
  double seconds = 0.0;  // from the browser's start to the address's arrival, in whole milliseconds
};

// Browses for bridges from construction to destruction.
class IHueMDNSService : public support::NonCopyableBase {
 public:
  virtual ~IHueMDNSService() = default;
  // Host name -> its address and arrival time.
  [[nodiscard]] virtual std::map<std::string, HueMDNSServiceResult> get_results() = 0;
};

}  // namespace discovery
