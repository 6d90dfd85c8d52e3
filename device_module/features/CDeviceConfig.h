#pragma once
// Feature group 2 "DeviceConfig": device-wide settings. Device mode 1 takes the multimedia timer period
// (once per group), device mode 0 or the group's destruction gives it back. Most features are served by
// device operations that this device does not implement, so they answer E_NOTIMPL.

#include <cstdint>
#include <mutex>

#include "device_module/features/CFeature.h"

class CDeviceConfig : public CFeature {
 public:
  ~CDeviceConfig() override;

 protected:
  // The supported device's update interval, 1 without a supported device: the timer period asked for.
  virtual uint32_t GetUpdateInterval() const;

  void RegisterGetHandlers() override;
  void RegisterSetHandlers() override;

  virtual KvResult OnGetDeviceMode(const FeatureRecord& record, FeatureValueHeader* value);
  virtual KvResult OnSetDeviceMode(const FeatureRecord& record, FeatureValueHeader* value);
  virtual KvResult OnGetDeviceStatus(const FeatureRecord& record, FeatureValueHeader* value);
  virtual KvResult OnGetFanMode(const FeatureRecord& record, FeatureValueHeader* value);
  virtual KvResult OnSetFanMode(const FeatureRecord& record, FeatureValueHeader* value);
  virtual KvResult OnGetExtGpuModule(const FeatureRecord& record, FeatureValueHeader* value);
  virtual KvResult OnGetParam(const FeatureRecord& record, FeatureValueHeader* value);
  virtual KvResult OnSetParam1(const FeatureRecord& record, FeatureValueHeader* value);

 private:
  // Sets the current lighting effect again through the control, when it can be read.
  void ReapplyLightingEffect();

  std::mutex timerLock_;  // host threads may switch the mode at once
  bool timerPeriodTaken_ = false;
  uint32_t timerPeriod_ = 0;
};

// Product 0301: DeviceConfig_Param5 connects (1) or disconnects (0) the bridge client.
class CKv0301DeviceConfig final : public CDeviceConfig {
 public:
  KvResult SetFeatureValue(uint32_t featureId, FeatureValueHeader* value) override;
};
