#include "device_module/features/lighting/C0301_Lighting.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "device_module/control/CKvDeviceControl.h"
#include "device_module/device/CKv0301DeviceAccess.h"

namespace {

constexpr uint32_t kMaxPercent = 100;
constexpr uint32_t kMaxEffectColors = 6;
constexpr uint32_t kNoEffect = 0xFFFFFFFF;

struct EffectMapping {
  uint32_t host;
  uint32_t device;
};
// Host effect codes and the device's; 6 (static) becomes the device's 1.
constexpr std::array<EffectMapping, 10> kEffectMap{
    {{0, 0}, {1, 4}, {2, 5}, {3, 2}, {4, 3}, {5, 8}, {6, 1}, {11, 9}, {12, 6}, {14, 7}}};

uint32_t DeviceEffectOf(uint32_t hostEffect) {
  for (const EffectMapping& mapping : kEffectMap) {
    if (mapping.host == hostEffect) return mapping.device;
  }
  return kNoEffect;
}

}  // namespace

KvResult Create0301LightingFeature(CKvDeviceControl* control, const FeatureContextInfo* contexts,
                                   const FeatureGroupRecord* group, CFeature** out) {
  return CreateFeatureGroup<C0301_Lighting>(control, contexts, group, out);
}

CKv0301DeviceAccess* C0301_Lighting::lights() const { return control()->device0301(); }

KvResult C0301_Lighting::OnGetBrightness(const FeatureRecord&, FeatureValueHeader* value) {
  if (lights() == nullptr) return E_FAIL;
  auto* request = reinterpret_cast<BrightnessValue*>(value);
  uint8_t level = 0;
  const KvResult result = lights()->GetLightBrightness(request->ledId, &level);
  if (result < 0) return result;
  request->percent = static_cast<uint32_t>(std::lround(level * 100 / 255.0));  // level >= 0: halves round up
  return result;
}

KvResult C0301_Lighting::OnSetBrightness(const FeatureRecord&, FeatureValueHeader* value) {
  if (lights() == nullptr) return E_FAIL;
  const auto* request = reinterpret_cast<const BrightnessValue*>(value);
  const uint32_t percent = std::min(request->percent, kMaxPercent);
  return lights()->SetLightBrightness(request->ledId, static_cast<uint8_t>(percent * 255 / 100));
}

KvResult C0301_Lighting::OnSetEffect(const FeatureRecord&, FeatureValueHeader* value) {
  if (lights() == nullptr) return E_FAIL;
  const auto* request = reinterpret_cast<const EffectValue*>(value);
  const uint32_t effect = DeviceEffectOf(request->effect);

  uint8_t parameter = 1;
  if ((request->effectFlags & 0x20) != 0) {
    parameter = static_cast<uint8_t>(request->parameter & 0xFF);
  } else if (request->parameter >= 1 && request->parameter <= 3) {
    parameter = static_cast<uint8_t>(request->parameter + 1);
  }
  uint32_t count = (request->effectFlags & 0x1) != 0 ? 0 : std::min(request->colorCount, kMaxEffectColors);
  const uint8_t* colors = request->colors;
  switch (effect) {
    case 1:  // static: one colour or none
      if (count != 1) count = 0;
      break;
    case 2:
    case 5:
    case 6:
    case 7:
    case 9:
      break;
    default:  // effects without colours
      count = 0;
      break;
  }
  if (count == 0) colors = nullptr;
  const uint32_t direction = (request->effectFlags & 0x2) != 0 ? 1 : 2;
  return lights()->SetStaticColor(request->ledId, effect, direction, parameter, count, colors);
}

KvResult C0301_Lighting::OnSetCustomFrame(const FeatureRecord&, FeatureValueHeader* value) {
  if (device() == nullptr) return E_FAIL;
  const auto* request = reinterpret_cast<const CustomFrameValue*>(value);
  DeviceFrame frame;
  if (MapFrame(request->cells, frame) < 0) return E_FAIL;
  const uint8_t columns = deviceColumns();
  KvResult result = S_OK;
  for (uint8_t row = 0; row < deviceRows(); ++row) {
    const KvResult sent =
        device()->SetLumenoFrameRow(0, static_cast<uint8_t>(request->ledId), row, 0, static_cast<uint8_t>(columns - 1),
                                    columns, &frame[row * columns * 3]);
    if (sent < 0 && result >= 0) result = sent;
  }
  return result;
}

KvResult C0301_Lighting::OnGetRegionInfo(const FeatureRecord& record, FeatureValueHeader* value) {
  const KvResult result = CLightingLumenoMatrix::OnGetRegionInfo(record, value);
  auto* region = reinterpret_cast<RegionInfoValue*>(value);
  if (result < 0 || region->regionId == 0) return result;
  if (lights() == nullptr) return E_FAIL;

  std::array<uint32_t, kLedRowLength> ids{};
  auto count = static_cast<uint32_t>(ids.size());
  const KvResult listed = lights()->GetLedIds(ids.data(), &count);
  if (listed < 0) return listed;
  if (region->regionId >= KvFeature::FirstLedId && region->regionId < KvFeature::FirstLedId + kLedRowLength) {
    const auto end = ids.begin() + std::min<uint32_t>(count, static_cast<uint32_t>(ids.size()));
    region->connected = std::find(ids.begin(), end, region->regionId) != end ? 1 : 0;
  }
  return result;
}
