#pragma once
// Feature group 1 "DeviceInfo": firmware version, serial number (the bridge id), edition and layout, and the
// device id the control was opened with. A device failure is returned and leaves the value unchanged.

#include "device_module/features/CFeature.h"

class CDeviceInfo final : public CFeature {
 protected:
  void RegisterGetHandlers() override;

  virtual KvResult OnGetDeviceInfo(const FeatureRecord& record, FeatureValueHeader* value);
  virtual KvResult OnGetFirmwareVersion(const FeatureRecord& record, FeatureValueHeader* value);
  virtual KvResult OnGetSerialNo(const FeatureRecord& record, FeatureValueHeader* value);
  virtual KvResult OnGetEditionAndLayout(const FeatureRecord& record, FeatureValueHeader* value);
  // Hands edition and layout (word = edition << 16 | layout) to the device. No table registers it, so a
  // set of EditionAndLayout fails like that of any feature without a set handler.
  virtual KvResult OnSetEditionAndLayout(const FeatureRecord& record, FeatureValueHeader* value);
};
