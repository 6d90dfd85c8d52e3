#include "device_module/features/CDeviceInfo.h"

#include <cstring>

#include "device_module/control/CKvDeviceControl.h"
#include "device_module/device/CKvDeviceAccess.h"

namespace {

// Writes the whole one-word value: size 28, type 0, the other header words 0, then the word.
void WriteWholeWord(FeatureValueHeader* value, uint32_t word) {
  auto* out = reinterpret_cast<FeatureWordValue*>(value);
  *out = FeatureWordValue{{sizeof(FeatureWordValue), kValueTypeWord, 0, 0, {0, 0}}, word};
}

}  // namespace

KvResult CreateDeviceInfoFeature(CKvDeviceControl* control, const FeatureContextInfo* contexts,
                                 const FeatureGroupRecord* group, CFeature** out) {
  return CreateFeatureGroup<CDeviceInfo>(control, contexts, group, out);
}

void CDeviceInfo::RegisterGetHandlers() {
  AddGetHandler(KvFeature::FirmwareVersion, [this](auto& r, auto* v) { return OnGetFirmwareVersion(r, v); });
  AddGetHandler(KvFeature::SerialNo, [this](auto& r, auto* v) { return OnGetSerialNo(r, v); });
  AddGetHandler(KvFeature::EditionAndLayout, [this](auto& r, auto* v) { return OnGetEditionAndLayout(r, v); });
  AddGetHandler(KvFeature::DeviceInfo, [this](auto& r, auto* v) { return OnGetDeviceInfo(r, v); });
}

KvResult CDeviceInfo::OnGetFirmwareVersion(const FeatureRecord&, FeatureValueHeader* value) {
  if (device() == nullptr) return E_FAIL;
  uint8_t a = 0, b = 0, c = 0, d = 0;
  const KvResult result = device()->GetFirmwareVersion(&a, &b, &c, &d);
  if (result < 0) return result;
  WriteWholeWord(value,
                 static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(b) << 16 | static_cast<uint32_t>(c) << 8 | d);
  return result;
}

KvResult CDeviceInfo::OnGetSerialNo(const FeatureRecord&, FeatureValueHeader* value) {
  if (device() == nullptr) return E_FAIL;
  auto* out = reinterpret_cast<SerialNoValue*>(value);
  char serial[sizeof(out->text)] = {};
  uint8_t capacityThenLength = sizeof(serial);
  const KvResult result = device()->GetSerialNumber(serial, &capacityThenLength);
  if (result < 0) return result;
  serial[sizeof(serial) - 1] = '\0';
  std::memcpy(out->text, serial, sizeof(out->text));
  out->length = capacityThenLength;
  return result;
}

KvResult CDeviceInfo::OnGetEditionAndLayout(const FeatureRecord&, FeatureValueHeader* value) {
  if (device() == nullptr) return E_FAIL;
  uint8_t edition = 0, layout = 0;
  const KvResult result = device()->GetEditionAndLayout(&edition, &layout);
  if (result < 0) return result;
  WriteWholeWord(value, static_cast<uint32_t>(edition) << 16 | layout);
  return result;
}

KvResult CDeviceInfo::OnSetEditionAndLayout(const FeatureRecord&, FeatureValueHeader* value) {
  if (device() == nullptr) return E_FAIL;
  const uint32_t word = reinterpret_cast<const FeatureWordValue*>(value)->value;
  return device()->SetEditionAndLayout(static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word));
}

KvResult CDeviceInfo::OnGetDeviceInfo(const FeatureRecord&, FeatureValueHeader* value) {
  reinterpret_cast<DeviceInfoValue*>(value)->deviceId = control()->deviceId();
  return S_OK;
}
