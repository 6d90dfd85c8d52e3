#pragma once

#include <cstdint>
#include <string>

namespace huestream {

// Identity of the application and its behaviour switches. Plain data without a lock, shared by
// pointer: a text changed through one holder is seen by all. The integer and flag fields are fixed
// after construction.
class AppSettings {
 public:
  int32_t GetActivationOverride() const { return activationOverride_; }
  bool GetAutoStartAtConnection() const { return autoStartAtConnection_; }
  bool GetUseRenderThread() const { return useRenderThread_; }
  const std::string& GetAppName() const { return appName_; }
  const std::string& GetDeviceName() const { return deviceName_; }
  const std::string& GetLanguage() const { return language_; }
  const std::string& GetRegion() const { return region_; }
  const std::string& GetBridgeFileName() const { return bridgeFileName_; }
  int32_t GetMonitorIntervalStreamingMs() const { return monitorIntervalStreamingMs_; }
  int32_t GetMonitorIntervalNotStreamingMs() const { return monitorIntervalNotStreamingMs_; }
  const std::string& GetStorageEncryptionKey() const { return storageEncryptionKey_; }
  bool GetLightsRetainColor() const { return lightsRetainColor_; }

  void SetAppName(const std::string& appName);
  void SetDeviceName(const std::string& deviceName);
  void SetLanguage(const std::string& language);
  void SetRegion(const std::string& region);
  void SetBridgeFileName(const std::string& bridgeFileName);
  void SetStorageEncryptionKey(const std::string& storageEncryptionKey);

 private:
  int32_t activationOverride_ = 1;
  bool autoStartAtConnection_ = true;
  bool useRenderThread_ = true;
  std::string appName_;
  std::string deviceName_;
  std::string language_ = "en";
  std::string region_ = "US";
  std::string bridgeFileName_ = "bridge.json";
  int32_t monitorIntervalStreamingMs_ = 5000;
  int32_t monitorIntervalNotStreamingMs_ = 15000;
  std::string storageEncryptionKey_;
  bool lightsRetainColor_ = false;
};

}  // namespace huestream
