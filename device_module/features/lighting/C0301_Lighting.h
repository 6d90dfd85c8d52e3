#pragma once
// The lighting group of product 0301: a row of 64 LEDs, one per light of the entertainment group. Its
// brightness, effect, frame and region handlers reach the device's light operations directly.

#include "device_module/features/lighting/CLightingLumenoMatrix.h"

class CKv0301DeviceAccess;

class C0301_Lighting final : public CLightingLumenoMatrix {
 protected:
  // Percent = level x 100 / 255, rounded.
  KvResult OnGetBrightness(const FeatureRecord& record, FeatureValueHeader* value) override;
  // Level = percent x 255 / 100; a percent above 100 counts as 100.
  KvResult OnSetBrightness(const FeatureRecord& record, FeatureValueHeader* value) override;
  // Only effect 6 (static) with exactly one colour changes the lights.
  KvResult OnSetEffect(const FeatureRecord& record, FeatureValueHeader* value) override;
  // Sends each device row; a failing row makes the request fail.
  KvResult OnSetCustomFrame(const FeatureRecord& record, FeatureValueHeader* value) override;
  // An LED region is connected when a light of the group answers to its id.
  KvResult OnGetRegionInfo(const FeatureRecord& record, FeatureValueHeader* value) override;

 private:
  [[nodiscard]] CKv0301DeviceAccess* lights() const;
};
