#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "client/config/AppSettings.h"
#include "client/config/BridgeSettings.h"
#include "client/config/StreamSettings.h"

namespace huestream {

// Transport of the stream: plain UDP; every other value selects DTLS.
constexpr int32_t STREAMING_MODE_DTLS = 0;
constexpr int32_t STREAMING_MODE_UDP = 1;

// The settings handed to a client. They live in memory only; the three records are shared by
// pointer with every part that reads them.
class Config {
 public:
  Config(const std::string& appName, const std::string& deviceName, const std::string& storageKey,
         const std::string& language, const std::string& region);
  // Lets go of the bridge settings, then the stream settings, then the application settings.
  ~Config();

  const std::shared_ptr<BridgeSettings>& GetBridgeSettings() const { return bridgeSettings_; }
  const std::shared_ptr<StreamSettings>& GetStreamSettings() const { return streamSettings_; }
  const std::shared_ptr<AppSettings>& GetAppSettings() const { return appSettings_; }

  // Read when a connector is made: a change reaches only connectors made afterwards.
  int32_t GetStreamingMode() const { return streamingMode_; }
  void SetStreamingMode(const int32_t& mode) { streamingMode_ = mode; }

 private:
  std::shared_ptr<BridgeSettings> bridgeSettings_;
  std::shared_ptr<StreamSettings> streamSettings_;
  std::shared_ptr<AppSettings> appSettings_;
  int32_t streamingMode_ = STREAMING_MODE_DTLS;
};

}  // namespace huestream
