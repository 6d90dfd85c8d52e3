#include "device_module/features/lighting/CLighting.h"

#include <algorithm>
#include <array>

#include "device_module/control/CKvDeviceControl.h"

namespace {

constexpr std::array<uint32_t, 12> kBasicLedIds{3, 6, 7, 8, 9, 12, 13, 14, 15, 19, 20, 24};

}  // namespace

KvResult CLighting::Init(CKvDeviceControl* control, const FeatureContextInfo* contexts,
                         const FeatureGroupRecord* group) {
  if (control == nullptr) return E_FAIL;
  supportedDevice_ = control->GetSupportedDeviceInfo();
  return CFeature::Init(control, contexts, group);
}

bool CLighting::IsBasicLed(uint32_t ledId) {
  return std::find(kBasicLedIds.begin(), kBasicLedIds.end(), ledId) != kBasicLedIds.end();
}

uint8_t CLighting::SelectorFor(uint32_t ledId, uint8_t requested) const {
  if (IsBasicLed(ledId)) return 0;
  if (requested != 0) return requested;
  return supportedDevice_ != nullptr && (supportedDevice_->flags & kSupportedFlagDefaultSelector1) != 0 ? 1 : 0;
}

void CLighting::RegisterGetHandlers() {
  using namespace KvFeature;
  AddGetHandler(Lighting_LEDType, [this](auto& r, auto* v) { return OnGetLedType(r, v); });
  AddGetHandler(Lighting_State, [this](auto& r, auto* v) { return OnGetState(r, v); });
  AddGetHandler(Lighting_Brightness, [this](auto& r, auto* v) { return OnGetBrightness(r, v); });
  AddGetHandler(Lighting_Effect, [this](auto& r, auto* v) { return OnGetEffect(r, v); });
  AddGetHandler(Lighting_CustomFrameInfo, [this](auto& r, auto* v) { return OnGetCustomFrameInfo(r, v); });
  AddGetHandler(Lighting_MapInputToFrame, [this](auto& r, auto* v) { return OnGetMapInputToFrame(r, v); });
  AddGetHandler(Lighting_NumRegion, [this](auto& r, auto* v) { return OnGetNumRegion(r, v); });
  AddGetHandler(Lighting_EnumRegion, [this](auto& r, auto* v) { return OnGetEnumRegion(r, v); });
  AddGetHandler(Lighting_RegionInfo, [this](auto& r, auto* v) { return OnGetRegionInfo(r, v); });
  AddGetHandler(Lighting_RegionLocationInfo, [this](auto& r, auto* v) { return OnGetRegionLocationInfo(r, v); });
}

void CLighting::RegisterSetHandlers() {
  using namespace KvFeature;
  AddSetHandler(Lighting_LEDType, [this](auto& r, auto* v) { return OnSetLedType(r, v); });
  AddSetHandler(Lighting_State, [this](auto& r, auto* v) { return OnSetState(r, v); });
  AddSetHandler(Lighting_Brightness, [this](auto& r, auto* v) { return OnSetBrightness(r, v); });
  AddSetHandler(Lighting_Effect, [this](auto& r, auto* v) { return OnSetEffect(r, v); });
  AddSetHandler(Lighting_CustomFrame, [this](auto& r, auto* v) { return OnSetCustomFrame(r, v); });
}
