#include "client/config/AppSettings.h"

namespace huestream {

namespace {

void CopyText(std::string& field, const std::string& value) {
  if (&field != &value) {
    field = value;
  }
}

}  // namespace

void AppSettings::SetAppName(const std::string& appName) { CopyText(AppName, appName); }

void AppSettings::SetDeviceName(const std::string& deviceName) { CopyText(DeviceName, deviceName); }

void AppSettings::SetLanguage(const std::string& language) { CopyText(Language, language); }

void AppSettings::SetRegion(const std::string& region) { CopyText(Region, region); }

void AppSettings::SetBridgeFileName(const std::string& bridgeFileName) { CopyText(BridgeFileName, bridgeFileName); }

void AppSettings::SetStorageEncryptionKey(const std::string& storageEncryptionKey) {
  CopyText(StorageEncryptionKey, storageEncryptionKey);
}

}  // namespace huestream
