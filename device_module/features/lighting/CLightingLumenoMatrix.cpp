#include "device_module/features/lighting/CLightingLumenoMatrix.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "device_module/device/CKvDeviceAccess.h"

namespace {

constexpr uint32_t kLedIdRoom = 10;
constexpr uint32_t kMaxEffectColors = 6;

}  // namespace

KvResult CLightingLumenoMatrix::OnGetState(const FeatureRecord&, FeatureValueHeader* value) {
  auto* request = reinterpret_cast<StateValue*>(value);
  const uint8_t selector = SelectorFor(request->ledId, request->selector);
  if (IsBasicLed(request->ledId)) {
    if (device() == nullptr) return E_FAIL;
    return device()->GetLedState(selector, static_cast<uint8_t>(request->ledId), &request->state);
  }
  if (request->ledId == 0 && selector == 0) {
    request->state = static_cast<uint8_t>(storedState_.load());
    return S_OK;
  }
  return E_FAIL;
}

KvResult CLightingLumenoMatrix::OnSetState(const FeatureRecord&, FeatureValueHeader* value) {
  auto* request = reinterpret_cast<StateValue*>(value);
  const uint8_t selector = SelectorFor(request->ledId, request->selector);
  if (IsBasicLed(request->ledId)) {
    if (device() == nullptr) return E_FAIL;
    return device()->SetLedState(selector, static_cast<uint8_t>(request->ledId), request->state);
  }
  if (request->ledId == 0 && selector == 0) storedState_ = request->state;

  BrightnessValue brightness{};
  brightness.header.size = sizeof(BrightnessValue);
  brightness.header.valueType = 9;
  brightness.ledId = request->ledId;
  std::memcpy(&brightness.selector, &request->selector, sizeof(uint32_t));  // the request's selector word
  brightness.percent = request->state != 0 ? storedLevel_.load() : 0;
  const FeatureRecord* record = FindFeatureInfo(KvFeature::Lighting_Brightness);
  if (record == nullptr) return E_FAIL;
  return OnSetBrightness(*record, &brightness.header);
}

KvResult CLightingLumenoMatrix::OnGetEffect(const FeatureRecord&, FeatureValueHeader* value) {
  auto* request = reinterpret_cast<EffectValue*>(value);
  if (device() == nullptr) return E_FAIL;
  const uint8_t selector = SelectorFor(request->ledId, request->selector);
  if (IsBasicLed(request->ledId)) {
    uint8_t effect = 0;
    const KvResult result = device()->GetLedEffect(selector, static_cast<uint8_t>(request->ledId), &effect);
    if (result >= 0) request->effect = effect;
    return result;
  }

  uint32_t ledId = request->ledId;
  if (ledId == 0) {
    if (!ledIdsAsked_.exchange(true)) {
      std::array<uint32_t, kLedIdRoom> ids{};
      uint32_t count = kLedIdRoom;
      if (device()->GetLumenoLedIds(ids.data(), &count) >= 0 && count > 0) defaultLedId_ = ids[0];
    }
    ledId = defaultLedId_;
  }
  uint8_t effect = 0, direction = 0, parameter = 0, colorCount = 0;
  std::array<uint8_t, kMaxEffectColors * 3> colors{};
  const KvResult result =
      device()->GetLumenoEffect(selector, ledId, &effect, &direction, &parameter, &colorCount, colors.data());
  if (result < 0) return result;
  request->effect = effect;
  request->effectFlags = direction == 1 ? 0x2 : 0;
  request->parameter = parameter;
  request->colorCount = std::min<uint32_t>(colorCount, kMaxEffectColors);
  std::memcpy(request->colors, colors.data(), request->colorCount * 3);
  return result;
}
