#pragma once

#include <memory>
#include <string>

#include "client/connect/IBridgeAuthenticator.h"
#include "client/connect/IBridgeHttpClient.h"

namespace huestream {

// One push-link pairing attempt: posts a new-user request and copies what the bridge grants (a
// user name and, where asked for, a client key) into the bridge.
class Authenticator : public IBridgeAuthenticator {
 public:
  explicit Authenticator(std::shared_ptr<IBridgeHttpClient> http);

  void Authenticate(std::shared_ptr<Bridge> bridge, std::shared_ptr<AppSettings> settings,
                    std::function<void(std::shared_ptr<Bridge>)> callback) override;

  // "application#device": each name without "#", the application cut to 20 characters and the
  // device to 19, never inside a character of more than one byte.
  static std::string BuildDeviceType(const std::string& appName, const std::string& deviceName);
  // The request body, with the device type written as a JSON string.
  static std::string BuildBody(const std::string& deviceType, bool generateClientKey);

 private:
  std::shared_ptr<IBridgeHttpClient> http_;
};

}  // namespace huestream
