#pragma once

#include <functional>
#include <memory>

#include "client/config/AppSettings.h"
#include "client/model/Bridge.h"

namespace huestream {

// One push-link pairing attempt.
class IBridgeAuthenticator {
 public:
  virtual ~IBridgeAuthenticator() = default;
  // Sends one request on the calling thread, updates the bridge, then calls the callback once.
  virtual void Authenticate(std::shared_ptr<Bridge> bridge, std::shared_ptr<AppSettings> settings,
                            std::function<void(std::shared_ptr<Bridge>)> callback) = 0;
};

}  // namespace huestream
