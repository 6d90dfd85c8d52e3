#include "client/config/Config.h"

namespace huestream {

Config::Config(const std::string& appName, const std::string& deviceName, const std::string& storageKey,
               const std::string& language, const std::string& region)
    : bridgeSettings_(std::make_shared<BridgeSettings>()),
      streamSettings_(std::make_shared<StreamSettings>()),
      appSettings_(std::make_shared<AppSettings>()) {
  appSettings_->SetAppName(appName);
  appSettings_->SetDeviceName(deviceName);
  appSettings_->SetLanguage(language);
  appSettings_->SetRegion(region);
  appSettings_->SetStorageEncryptionKey(storageKey);
}

Config::~Config() {
  bridgeSettings_.reset();
  streamSettings_.reset();
  appSettings_.reset();
}

}  // namespace huestream
