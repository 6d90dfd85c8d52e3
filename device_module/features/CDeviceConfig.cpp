/*
 * Turns reads and writes of the device configuration features into calls on the attached device.
 * The Register methods bind feature ids to handlers, which take the value record by its header and
 * cast it to the layout the feature uses. Apart from OnGetDeviceStatus, which reports a missing
 * device as a status, the handlers answer E_FAIL when no device is attached. Switching the device
 * mode also takes or gives back a timer period, guarded by timerLock_. The 0301 class handles one
 * further id itself, to connect or disconnect the bridge.
 */
#include "device_module/features/CDeviceConfig.h"

#include "device_module/control/CKvDeviceControl.h"
#include "device_module/device/CKv0301DeviceAccess.h"
#include "device_module/device/CKvDeviceAccess.h"
#include "platform/TimerResolution.h"

namespace {

// These are the device's codes. The host's record uses 0 and 1 instead, so host mode is 1 in the
// record and 3 on the device.
constexpr uint8_t kDeviceModeDefault = 0;
constexpr uint8_t kDeviceModeHost = 3;
constexpr uint32_t kSupportedTypeWithLedSwitch = 2;

ConfigWordValue* AsConfigWord(FeatureValueHeader* value) { return reinterpret_cast<ConfigWordValue*>(value); }
FeatureWordValue* AsWord(FeatureValueHeader* value) { return reinterpret_cast<FeatureWordValue*>(value); }

}  // namespace

KvResult CreateKv0301DeviceConfigFeature(CKvDeviceControl* control, const FeatureContextInfo* contexts,
                                         const FeatureGroupRecord* group, CFeature** out) {
  return CreateFeatureGroup<CKv0301DeviceConfig>(control, contexts, group, out);
}

CDeviceConfig::~CDeviceConfig() {
  // Gives back a period that is still held because the host never returned to mode 0.
  if (timerPeriodTaken_) platform::EndTimerPeriod(timerPeriod_);
}

uint32_t CDeviceConfig::GetUpdateInterval() const {
  const SupportedDeviceInfo* supported = control()->GetSupportedDeviceInfo();
  return supported != nullptr ? supported->updateIntervalMs : 1;
}

void CDeviceConfig::RegisterGetHandlers() {
  using namespace KvFeature;
  AddGetHandler(DeviceConfig_DeviceMode, [this](auto& r, auto* v) { return OnGetDeviceMode(r, v); });
  AddGetHandler(DeviceConfig_DeviceStatus, [this](auto& r, auto* v) { return OnGetDeviceStatus(r, v); });
  AddGetHandler(DeviceConfig_FanMode, [this](auto& r, auto* v) { return OnGetFanMode(r, v); });
  AddGetHandler(DeviceConfig_ExtGPUModule, [this](auto& r, auto* v) { return OnGetExtGpuModule(r, v); });
  // Relies on the four parameter ids being consecutive. They share one handler, which tells them
  // apart by the record's feature id.
  for (uint32_t id = DeviceConfig_Param1; id < DeviceConfig_Param1 + 4; ++id) {
    AddGetHandler(id, [this](auto& r, auto* v) { return OnGetParam(r, v); });
  }
}

void CDeviceConfig::RegisterSetHandlers() {
  using namespace KvFeature;
  AddSetHandler(DeviceConfig_DeviceMode, [this](auto& r, auto* v) { return OnSetDeviceMode(r, v); });
  AddSetHandler(DeviceConfig_FanMode, [this](auto& r, auto* v) { return OnSetFanMode(r, v); });
  AddSetHandler(DeviceConfig_Param1, [this](auto& r, auto* v) { return OnSetParam1(r, v); });
}

KvResult CDeviceConfig::OnGetDeviceMode(const FeatureRecord&, FeatureValueHeader* value) {
  if (device() == nullptr) return E_FAIL;
  uint8_t mode = 0, parameter = 0;
  const KvResult result = device()->GetDeviceMode(&mode, &parameter);
  if (result < 0) return result;
  // Any device code other than 0 and 3 has no counterpart in the record, so the read fails and the
  // value stays untouched.
  if (mode == kDeviceModeDefault) {
    reinterpret_cast<DeviceModeValue*>(value)->mode = 0;
  } else if (mode == kDeviceModeHost) {
    reinterpret_cast<DeviceModeValue*>(value)->mode = 1;
  } else {
    return E_FAIL;
  }
  return result;
}

KvResult CDeviceConfig::OnSetDeviceMode(const FeatureRecord&, FeatureValueHeader* value) {
  if (device() == nullptr) return E_FAIL;
  const auto* request = reinterpret_cast<const DeviceModeValue*>(value);
  const SupportedDeviceInfo* supported = control()->GetSupportedDeviceInfo();
  const bool ledSwitch = supported != nullptr && supported->deviceType == kSupportedTypeWithLedSwitch &&
                         (supported->flags & kSupportedFlagDefaultSelector1) != 0;
  uint8_t mode = 0;
  if (request->mode == 1) {
    mode = kDeviceModeHost;
    if (ledSwitch) device()->SetLedState(1, 5, 1);
    std::lock_guard lock(timerLock_);
    // Repeated requests for host mode take the period once, so the single end call balances it.
    // The flag holds the result of the begin call, so a refused period is tried again on the next
    // request.
    if (!timerPeriodTaken_) {
      timerPeriod_ = GetUpdateInterval();
      timerPeriodTaken_ = platform::BeginTimerPeriod(timerPeriod_);
    }
  } else if (request->mode == 0) {
    mode = kDeviceModeDefault;
    // The effect is set again before the device is told to leave host mode, and only when the host
    // asks for it.
    if (request->reapplyEffect != 0) ReapplyLightingEffect();
    std::lock_guard lock(timerLock_);
    if (timerPeriodTaken_) {
      platform::EndTimerPeriod(timerPeriod_);
      timerPeriodTaken_ = false;
    }
  } else {
    return E_FAIL;
  }
  return device()->SetDeviceMode(mode, 0, 1);
}

// Writes the current lighting effect back through the control, which reaches the feature that owns
// it. With the default-selector flag nothing is read and effect 4 is set directly. Otherwise the
// stored effect is read first, with 5 replaced by 4, and a failed read leaves the lighting alone.
// The outcome of the write does not affect the mode change.
void CDeviceConfig::ReapplyLightingEffect() {
  const SupportedDeviceInfo* supported = control()->GetSupportedDeviceInfo();
  EffectValue effect{};
  effect.header.size = sizeof(EffectValue);
  effect.header.valueType = 7;
  effect.ledId = 0;
  effect.selector = 1;
  if (supported != nullptr && (supported->flags & kSupportedFlagDefaultSelector1) != 0) {
    effect.effect = 4;
  } else {
    if (control()->GetFeatureValue(KvFeature::Lighting_Effect, &effect.header) < 0) return;
    if (effect.effect == 5) effect.effect = 4;
  }
  control()->SetFeatureValue(KvFeature::Lighting_Effect, &effect.header);
}

KvResult CDeviceConfig::OnGetDeviceStatus(const FeatureRecord&, FeatureValueHeader* value) {
  uint8_t a = 0, b = 0, c = 0, d = 0;
  const KvResult probe = device() != nullptr ? device()->GetFirmwareVersion(&a, &b, &c, &d) : E_FAIL;
  // The version bytes are discarded; only the result code counts. S_OK gives 0, E_ABORT gives 2,
  // and anything else gives 1, including a missing device. The read itself succeeds in each case.
  AsConfigWord(value)->value = probe == S_OK ? 0 : probe == E_ABORT ? 2 : 1;
  return S_OK;
}

KvResult CDeviceConfig::OnGetFanMode(const FeatureRecord&, FeatureValueHeader* value) {
  if (device() == nullptr) return E_FAIL;
  uint8_t mode = 0;
  const KvResult result = device()->GetFanMode(0, 1, &mode);
  // The mode is the byte at offset 28 of the record, the same place that OnSetFanMode reads, and
  // it is written only on success.
  if (result >= 0) reinterpret_cast<uint8_t*>(value)[28] = mode;
  return result;
}

KvResult CDeviceConfig::OnSetFanMode(const FeatureRecord&, FeatureValueHeader* value) {
  if (device() == nullptr) return E_FAIL;
  return device()->SetFanMode(0, 1, reinterpret_cast<const uint8_t*>(value)[28]);
}

KvResult CDeviceConfig::OnGetExtGpuModule(const FeatureRecord&, FeatureValueHeader* value) {
  if (device() == nullptr) return E_FAIL;
  uint8_t first = 0, second = 0;
  const KvResult result = device()->GetExtGpuModule(&first, &second);
  if (result >= 0) {
    reinterpret_cast<uint8_t*>(value)[28] = first;
    reinterpret_cast<uint8_t*>(value)[29] = second;
  }
  return result;
}

// DeviceConfig_Param1 to _Param4: the device's byte as the low byte of the word at 24. Param2 and Param3 are
// switches: a byte other than 0 or 1 is refused.
KvResult CDeviceConfig::OnGetParam(const FeatureRecord& record, FeatureValueHeader* value) {
  if (device() == nullptr) return E_FAIL;
  uint8_t byte = 0;
  KvResult result = E_FAIL;
  // Maps the id to 1 to 4 by its distance from DeviceConfig_Param1, so DeviceConfig_Param1 + 2
  // selects GetParam3.
  switch (record.info.featureId - KvFeature::DeviceConfig_Param1 + 1) {
    case 1:
      result = device()->GetParam1(&byte);
      break;
    case 2:
      result = device()->GetParam2(&byte);
      break;
    case 3:
      result = device()->GetParam3(&byte);
      break;
    case 4:
      result = device()->GetParam4(&byte);
      break;
    default:
      return E_FAIL;
  }
  if (result < 0) return result;
  const bool isSwitch = record.info.featureId == KvFeature::DeviceConfig_Param1 + 1 ||
                        record.info.featureId == KvFeature::DeviceConfig_Param1 + 2;
  // A byte of 2 is refused for the second and third parameters, although the device call
  // succeeded, but passes for the first and fourth.
  if (isSwitch && byte > 1) return E_FAIL;
  AsWord(value)->value = byte;
  return result;
}

KvResult CDeviceConfig::OnSetParam1(const FeatureRecord&, FeatureValueHeader* value) {
  if (device() == nullptr) return E_FAIL;
  // Only the low byte reaches the device: 0x1FF is sent as 0xFF.
  return device()->SetParam1(static_cast<uint8_t>(AsWord(value)->value & 0xFF));
}

// DeviceConfig_Param5 is caught before the handler table because it needs the 0301 device
// interface, which the base handlers do not use. The feature must still be listed, as its record
// supplies the value type stamped into the reply.
KvResult CKv0301DeviceConfig::SetFeatureValue(uint32_t featureId, FeatureValueHeader* value) {
  if (featureId != KvFeature::DeviceConfig_Param5) return CDeviceConfig::SetFeatureValue(featureId, value);
  const FeatureRecord* record = FindFeatureInfo(featureId);
  CKv0301DeviceAccess* device = control()->device0301();
  if (record == nullptr || value == nullptr || device == nullptr) return E_FAIL;
  value->valueType = record->info.valueType;
  // Just the low byte selects the action, so 0x101 reconnects like 1.
  switch (AsWord(value)->value & 0xFF) {
    case 1:
      return device->Reconnect();
    case 0:
      // The result of disconnecting is dropped and the host gets S_OK, whereas a failed Reconnect
      // is passed on.
      device->Disconnect();
      return S_OK;
    default:
      return E_FAIL;
  }
}
