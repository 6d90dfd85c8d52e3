// The slots of the interfaces are fixed by the host family: the host calls them by number. A virtual
// member pointer of this compiler's ABI holds 1 + the slot's byte offset in the table, so the slot of each
// named operation can be read off and compared with its number.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "device_module/device/CKvDeviceAccess.h"
#include "include/KvDevice.h"
#include "tests/device_module/TestDevice.h"

namespace {

template <class MemberPointer>
size_t SlotOf(MemberPointer member) {
  struct Raw {
    uintptr_t pointer;
    ptrdiff_t adjustment;
  } raw{};
  static_assert(sizeof(member) == sizeof(raw));
  std::memcpy(&raw, &member, sizeof(raw));
  EXPECT_EQ(raw.pointer % sizeof(void*), 1u) << "not a virtual member";
  return (raw.pointer - 1) / sizeof(void*);
}

TEST(SlotLayout, HostInterfacesHaveOneDestructorSlotFirst) {
  EXPECT_EQ(SlotOf(&IKvDeviceEnum::Destroy), 0u);
  EXPECT_EQ(SlotOf(&IKvDeviceEnum::GetDeviceInfo), 1u);
  EXPECT_EQ(SlotOf(&IKvDeviceEnum::ValidateDeviceId), 2u);
  EXPECT_EQ(SlotOf(&IKvDeviceEnum::OpenDevice), 3u);

  EXPECT_EQ(SlotOf(&IKvDeviceControl::Destroy), 0u);
  EXPECT_EQ(SlotOf(&IKvDeviceControl::GetFeatureGroupInfoByIndex), 1u);
  EXPECT_EQ(SlotOf(&IKvDeviceControl::GetFeatureInfo), 4u);
  EXPECT_EQ(SlotOf(&IKvDeviceControl::SetFeatureValue), 6u);
  EXPECT_EQ(SlotOf(&IKvDeviceControl::GetFeatureValue), 7u);
  EXPECT_EQ(SlotOf(&IKvDeviceControl::UnregisterEventListener), 9u);
  EXPECT_EQ(SlotOf(&CKvDeviceControl::Init), 10u);
  EXPECT_EQ(SlotOf(&CKvDeviceControl::Open), 11u);
  EXPECT_EQ(SlotOf(&CKvDeviceControl::NotifyEvent), 12u);

  EXPECT_EQ(SlotOf(&IKvDeviceEventListener::OnEvent), 0u);
}

TEST(SlotLayout, DeviceAccessKeepsItsHundredAndFortySixSlots) {
  EXPECT_EQ(SlotOf(&CKvDeviceAccess::Destroy), 0u);
  EXPECT_EQ(SlotOf(&CKvDeviceAccess::SetUpdateInterval), 2u);
  EXPECT_EQ(SlotOf(&CKvDeviceAccess::GetFirmwareVersion), 5u);
  EXPECT_EQ(SlotOf(&CKvDeviceAccess::GetEditionAndLayout), 7u);
  EXPECT_EQ(SlotOf(&CKvDeviceAccess::GetDeviceMode), 10u);
  EXPECT_EQ(SlotOf(&CKvDeviceAccess::GetExtGpuModule), 17u);
  EXPECT_EQ(SlotOf(&CKvDeviceAccess::SetLedColor), 25u);
  EXPECT_EQ(SlotOf(&CKvDeviceAccess::SetMatrixEffectExtended), 28u);
  EXPECT_EQ(SlotOf(&CKvDeviceAccess::SetMatrixFrameRow), 30u);
  EXPECT_EQ(SlotOf(&CKvDeviceAccess::SetLumenoFrameRow), 36u);
  EXPECT_EQ(SlotOf(&CKvDeviceAccess::GetLumenoLedIds), 37u);
  EXPECT_EQ(SlotOf(&CKvDeviceAccess::Unnamed38), 38u);
  EXPECT_EQ(SlotOf(&CKvDeviceAccess::GetFanMode), 70u);
  EXPECT_EQ(SlotOf(&CKvDeviceAccess::SetFanMode), 71u);
  EXPECT_EQ(SlotOf(&CKvDeviceAccess::SetMatrixEffectAlt), 125u);
  EXPECT_EQ(SlotOf(&CKvDeviceAccess::Unnamed145), 145u);
  // Product 0301's own operations come after the common slots.
  EXPECT_EQ(SlotOf(&CKv0301DeviceAccess::GetLedIds), 146u);
}

// A device without overrides, as a device class starts.
class BareDevice final : public CKvDeviceAccess {
 public:
  void* Destroy(unsigned int flags) override { return DestroyObject(this, flags); }
};

TEST(DeviceAccess, AnswersNotImplementedExceptTheFrameBrackets) {
  DestroyPtr<BareDevice> device(new BareDevice());
  uint8_t a = 0, b = 0, c = 0, d = 0, e = 0;
  uint32_t ids[4] = {};
  uint32_t count = 4;
  char text[8] = {};
  const uint8_t rgb[3] = {};
  const KvResult notImplemented[] = {
      device->SetUpdateInterval(10),
      device->GetFirmwareVersion(&a, &b, &c, &d),
      device->GetSerialNumber(text, &a),
      device->GetEditionAndLayout(&a, &b),
      device->SetEditionAndLayout(0, 0),
      device->GetDeviceMode(&a, &b),
      device->SetDeviceMode(0, 0, 1),
      device->GetParam1(&a),
      device->SetParam1(1),
      device->GetParam2(&a),
      device->GetParam3(&a),
      device->GetParam4(&a),
      device->GetExtGpuModule(&a, &b),
      device->GetLedState(0, 3, &a),
      device->SetLedState(0, 3, 1),
      device->GetLedBrightness(0, 3, &a),
      device->SetLedBrightness(0, 3, 1),
      device->GetLedEffect(0, 3, &a),
      device->SetLedEffect(0, 3, 1),
      device->GetLedColor(0, 3, &a, &b, &c),
      device->SetLedColor(0, 3, 0xFF),
      device->SetMatrixEffect(0, 1, 0, 1, rgb),
      device->SetMatrixEffectExtended(0, 1, 0, 0, 1, rgb),
      device->SetMatrixFrameRow(0xFF, 0, 0, 0, 1, rgb),
      device->SetLinearFrame(0, 0, 1, rgb),
      device->SetLumenoEffect(0, 5, 1, 2, 1, 1, rgb),
      device->GetLumenoEffect(0, 5, &a, &b, &c, &d, &e),
      device->SetLumenoBrightness(0, 5, 1),
      device->GetLumenoBrightness(0, 5, &a),
      device->SetLumenoFrameRow(0, 0, 0, 0, 0, 1, rgb),
      device->GetLumenoLedIds(ids, &count),
      device->GetFanMode(0, 1, &a),
      device->SetFanMode(0, 1, 1),
      device->SetMatrixEffectAlt(0, 1, 0, 1, rgb),
      device->Unnamed1(),
      device->Unnamed99(),
      device->Unnamed145(),
  };
  for (KvResult result : notImplemented) EXPECT_EQ(result, E_NOTIMPL);
  EXPECT_EQ(device->BeginFrame(), S_OK);
  EXPECT_EQ(device->EndFrame(), S_OK);
}

TEST(DeviceAccess, DestroyWithoutTheFreeBitOnlyDestructs) {
  std::atomic<int> destroyed{0};
  alignas(TestDevice) unsigned char storage[sizeof(TestDevice)];
  auto* device = new (storage) TestDevice(1, &destroyed);
  EXPECT_EQ(device->Destroy(0), static_cast<void*>(storage));
  EXPECT_EQ(destroyed, 1);
}

}  // namespace
