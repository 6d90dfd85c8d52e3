#include "client/config/AppSettings.h"

namespace huestream {

namespace {

void CopyText(std::string& field, const std::string& value) {
  if (&field != &value) {
    field = value;
  }
}

}  // namespace

void AppSettings::SetAppName(const std::string& appName) { CopyText(appName_, appName); }

void AppSettings::SetDeviceName(const std::string& deviceName) { CopyText(deviceName_, deviceName); }

void AppSettings::SetLanguage(const std::string& language) { CopyText(language_, language); }

void AppSettings::SetRegion(const std::string& region) { CopyText(region_, region); }

void AppSettings::SetBridgeFileName(const std::string& bridgeFileName) { CopyText(bridgeFileName_, bridgeFileName); }

void AppSettings::SetStorageEncryptionKey(const std::string& storageEncryptionKey) {
  CopyText(storageEncryptionKey_, storageEncryptionKey);
}

}  // namespace huestream
