#pragma once

#include <cstdint>
#include <string>

namespace huestream {

// Identity of the application and its behaviour switches. Plain data without a lock, shared by
// pointer: a text changed through one holder is seen by all. The integer and flag fields are fixed
// after construction.
class AppSettings {
 public:
  int32_t GetActivationOverride() const { return ActivationOverride; }
  bool GetAutoStartAtConnection() const { return AutoStartAtConnection; }
  bool GetUseRenderThread() const { return UseRenderThread; }
  const std::string& GetAppName() const { return AppName; }
  const std::string& GetDeviceName() const { return DeviceName; }
  const std::string& GetLanguage() const { return Language; }
  const std::string& GetRegion() const { return Region; }
  const std::string& GetBridgeFileName() const { return BridgeFileName; }
  int32_t GetMonitorIntervalStreamingMs() const { return MonitorIntervalStreamingMs; }
  int32_t GetMonitorIntervalNotStreamingMs() const { return MonitorIntervalNotStreamingMs; }
  const std::string& GetStorageEncryptionKey() const { return StorageEncryptionKey; }
  bool GetLightsRetainColor() const { return LightsRetainColor; }

  void SetAppName(const std::string& appName);
  void SetDeviceName(const std::string& deviceName);
  void SetLanguage(const std::string& language);
  void SetRegion(const std::string& region);
  void SetBridgeFileName(const std::string& bridgeFileName);
  void SetStorageEncryptionKey(const std::string& storageEncryptionKey);

 private:
  int32_t ActivationOverride = 1;
  bool AutoStartAtConnection = true;
  bool UseRenderThread = true;
  std::string AppName;
  std::string DeviceName;
  std::string Language = "en";
  std::string Region = "US";
  std::string BridgeFileName = "bridge.json";
  int32_t MonitorIntervalStreamingMs = 5000;
  int32_t MonitorIntervalNotStreamingMs = 15000;
  std::string StorageEncryptionKey;
  bool LightsRetainColor = false;
};

}  // namespace huestream
