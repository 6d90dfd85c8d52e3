// Compiled by a host's compiler with nothing but the host's header: the uses below are the ones a host
// makes of it.
#include "include/KvDevice.h"

namespace {

class Listener : public IKvDeviceEventListener {
 public:
  KvResult OnEvent(KvU32 featureId, KvU32, const void*, KvU32) override {
    return featureId == KvFeature::Lighting_State ? S_OK : E_FAIL;
  }
};

// Feature ids in a switch and in arithmetic, the device's ids in a record.
KvU32 GroupOf(KvU32 featureId) {
  switch (featureId) {
    case KvFeature::DeviceConfig_Param5:
      return KvFeature::GroupDeviceConfig;
    case KvFeature::Lighting_CustomFrame:
      return KvFeature::GroupLighting;
    default:
      return featureId >> 16;
  }
}

const DeviceId kDevice = {KvFeature::VendorId, KvFeature::ProductId, {0}};
static_assert(KvFeature::DeviceId0301 == (static_cast<KvU32>(KvFeature::ProductId) << 16 | KvFeature::VendorId),
              "the device id joins product and vendor");

}  // namespace

KvResult UseTheHeader(IKvDeviceEnum* enumerator) {
  Listener listener;
  IKvDeviceControl* control = nullptr;
  if (enumerator->OpenDevice(&kDevice, &control) != S_OK) return E_FAIL;
  void* handle = nullptr;
  control->RegisterEventListener(KvFeature::Lighting_State, &listener, &handle);
  FeatureWordValue leds = {};
  leds.header.size = sizeof leds;
  KvResult result = control->GetFeatureValue(KvFeature::Lighting_NumRegion, &leds.header);
  const KvU32 lastLed = KvFeature::FirstLedId + leds.value - 1;
  if (GroupOf(lastLed) != 0x8000) result = E_FAIL;
  control->UnregisterEventListener(KvFeature::Lighting_State, &listener);
  delete control;
  return result;
}
