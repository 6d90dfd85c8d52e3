// Routing of host requests to the feature groups, and the host's event listeners.

#include <gtest/gtest.h>

#include <atomic>
#include <string_view>
#include <vector>

#include "device_module/features/CFeature.h"
#include "tests/device_module/TestDevice.h"

namespace {

class RecordingListener : public IKvDeviceEventListener {
 public:
  explicit RecordingListener(KvResult answer = S_OK) : answer_(answer) {}
  KvResult OnEvent(KvU32 featureId, KvU32, const void*, KvU32) override {
    events.push_back(featureId);
    return answer_;
  }
  std::vector<uint32_t> events;

 private:
  KvResult answer_;
};

// A control whose NotifyEvent the test can call, as the asynchronous worker does.
class EventControl final : public CKvDeviceControl {
 public:
  void* Destroy(unsigned int flags) override { return DestroyObject(this, flags); }
  ~EventControl() { StopWorkers(); }
};

TEST(DeviceControl, ListsTheGroupsInIdOrder) {
  auto opened = OpenTestControl();
  constexpr std::pair<uint32_t, std::string_view> kGroups[] = {
      {1, "DeviceInfo"}, {2, "DeviceConfig"}, {0x501, "Lighting"}};
  for (uint32_t i = 0; i < 3; ++i) {
    FeatureGroupInfo info{};
    ASSERT_EQ(opened.control->GetFeatureGroupInfoByIndex(i, &info), S_OK);
    EXPECT_EQ(info.groupId, kGroups[i].first);
    EXPECT_EQ(std::string_view(info.name), kGroups[i].second);
  }
  FeatureGroupInfo info{};
  EXPECT_EQ(opened.control->GetFeatureGroupInfoByIndex(3, &info), E_FAIL);
  EXPECT_EQ(opened.control->GetFeatureGroupInfo(0x501, &info), S_OK);
  EXPECT_EQ(opened.control->GetFeatureGroupInfo(3, &info), E_FAIL);
}

TEST(DeviceControl, RequestsForAnUnknownGroupOrANullBufferFail) {
  auto opened = OpenTestControl();
  IKvDeviceControl& control = *opened.control;
  constexpr uint32_t kUnknown = 0x7770001;
  FeatureWordValue value = MakeValue<FeatureWordValue>();
  FeatureInfo info{};
  EXPECT_EQ(control.GetFeatureInfo(kUnknown, &info), E_FAIL);
  EXPECT_EQ(control.GetFeatureParam(kUnknown, KvFeature::ParamDefault, &value.header), E_FAIL);
  EXPECT_EQ(control.SetFeatureValue(kUnknown, &value.header), E_FAIL);
  EXPECT_EQ(control.GetFeatureValue(kUnknown, &value.header), E_FAIL);

  EXPECT_EQ(control.GetFeatureValue(KvFeature::FirmwareVersion, nullptr), E_FAIL);
  EXPECT_EQ(control.SetFeatureValue(KvFeature::Lighting_Brightness, nullptr), E_FAIL);
  EXPECT_EQ(control.GetFeatureInfo(KvFeature::FirmwareVersion, nullptr), E_FAIL);
  EXPECT_EQ(control.GetFeatureGroupInfoByIndex(0, nullptr), E_FAIL);
  EXPECT_EQ(control.GetFeatureParam(KvFeature::Lighting_LEDType, KvFeature::ParamDefault, nullptr), E_FAIL);
  void* handle = nullptr;
  RecordingListener listener;
  EXPECT_EQ(control.RegisterEventListener(KvFeature::Lighting_State, nullptr, &handle), E_FAIL);
  EXPECT_EQ(control.RegisterEventListener(KvFeature::Lighting_State, &listener, nullptr), E_FAIL);
  EXPECT_EQ(control.UnregisterEventListener(KvFeature::Lighting_State, nullptr), E_FAIL);
}

TEST(DeviceControl, OpenTellsTheDeviceItsUpdateInterval) {
  auto opened = OpenTestControl();
  EXPECT_EQ(opened.device->updateInterval, 1u);
}

KvResult FailingFactory(CKvDeviceControl*, const FeatureContextInfo*, const FeatureGroupRecord*, CFeature**) {
  return E_FAIL;
}

TEST(DeviceControl, AGroupWhoseFactoryFailsIsMissing) {
  const std::array<FeatureGroupRecord, 2> groups{{
      kFeatureGroups[0],
      {KvFeature::GroupDeviceConfig, "DeviceConfig", 24, &kFeatureTable[4], &FailingFactory},
  }};
  DeviceDescriptor descriptor = kDescriptor0301;
  descriptor.groups = groups.data();
  descriptor.groupCount = static_cast<uint32_t>(groups.size());

  DestroyPtr<CKvDeviceControl> control(new CKv0301Control<CKvDeviceControl>());
  control->Init();
  control->AttachDevice(DestroyPtr<CKv0301DeviceAccess>(new TestDevice()));
  DeviceId id{KvFeature::VendorId, KvFeature::ProductId, {}};
  DeviceInformationBlock information{};
  EXPECT_EQ(control->Open(&descriptor, &id, &information), S_OK);
  FeatureWordValue value = MakeValue<FeatureWordValue>();
  EXPECT_EQ(control->GetFeatureValue(KvFeature::FirmwareVersion, &value.header), S_OK);
  ConfigWordValue status = MakeValue<ConfigWordValue>();
  EXPECT_EQ(control->GetFeatureValue(KvFeature::DeviceConfig_DeviceStatus, &status.header), E_FAIL);
}

TEST(DeviceControl, ReleasingTheControlDestroysItsDevice) {
  std::atomic<int> destroyed{0};
  {
    DestroyPtr<CKvDeviceControl> control(new CKv0301Control<CKvDeviceControl>());
    control->Init();
    control->AttachDevice(DestroyPtr<CKv0301DeviceAccess>(new TestDevice(2, &destroyed)));
  }
  EXPECT_EQ(destroyed, 1);
}

TEST(DeviceControl, UnregisteringRemovesOneRegistrationAtATime) {
  auto opened = OpenTestControl();
  IKvDeviceControl& control = *opened.control;
  RecordingListener listener;
  RecordingListener other;
  void* handle = nullptr;
  EXPECT_EQ(control.UnregisterEventListener(KvFeature::Lighting_State, &listener), E_FAIL);  // none for the id
  EXPECT_EQ(control.RegisterEventListener(KvFeature::Lighting_State, &listener, &handle), S_OK);
  EXPECT_EQ(handle, &listener);
  EXPECT_EQ(control.RegisterEventListener(KvFeature::Lighting_State, &listener, &handle), S_OK);
  EXPECT_EQ(control.UnregisterEventListener(KvFeature::Lighting_State, &other), S_OK);  // never registered
  EXPECT_EQ(control.UnregisterEventListener(KvFeature::Lighting_State, &listener), S_OK);
  EXPECT_EQ(control.UnregisterEventListener(KvFeature::Lighting_State, &listener), S_OK);
  EXPECT_EQ(control.UnregisterEventListener(KvFeature::Lighting_State, &listener), E_FAIL);
  // A group that is not there keeps the registration but fails.
  EXPECT_EQ(control.RegisterEventListener(0x7770001, &listener, &handle), E_FAIL);
  EXPECT_EQ(control.UnregisterEventListener(0x7770001, &listener), E_FAIL);
}

TEST(DeviceControl, EventsReachTheListenersOfTheIdAndOfItsGroup) {
  DestroyPtr<EventControl> control(new EventControl());
  control->Init();
  DeviceId id{KvFeature::VendorId, KvFeature::ProductId, {}};
  DeviceInformationBlock information{};
  control->Open(&kDescriptor0301, &id, &information);

  const uint32_t data = 0;
  EXPECT_EQ(control->NotifyEvent(KvFeature::Lighting_State, 2, &data, 4, 0), E_FAIL);  // no listener

  RecordingListener forState;
  RecordingListener forGroup(E_FAIL);
  void* handle = nullptr;
  control->RegisterEventListener(KvFeature::Lighting_State, &forState, &handle);
  control->RegisterEventListener(0x5010000, &forGroup, &handle);
  EXPECT_EQ(control->NotifyEvent(KvFeature::Lighting_State, 2, &data, 4, 0), S_OK);
  EXPECT_EQ(forState.events, std::vector<uint32_t>{KvFeature::Lighting_State});
  EXPECT_EQ(forGroup.events, std::vector<uint32_t>{KvFeature::Lighting_State});

  // Only a failing listener: its result does not count, so the event is not delivered successfully.
  EXPECT_EQ(control->NotifyEvent(KvFeature::Lighting_Brightness, 2, &data, 4, 0), E_FAIL);
  // A group-wide id reaches its listeners twice.
  control->NotifyEvent(0x5010000, 2, &data, 4, 0);
  EXPECT_EQ(forGroup.events.size(), 4u);
}

// Removes its own registration while the event is delivered.
class SelfRemovingListener : public IKvDeviceEventListener {
 public:
  explicit SelfRemovingListener(IKvDeviceControl& control) : control_(control) {}
  KvResult OnEvent(KvU32 featureId, KvU32, const void*, KvU32) override {
    ++calls;
    return control_.UnregisterEventListener(featureId, this);
  }
  int calls = 0;

 private:
  IKvDeviceControl& control_;
};

TEST(DeviceControl, AListenerMayRemoveItselfWhileItsEventIsDelivered) {
  DestroyPtr<EventControl> control(new EventControl());
  control->Init();
  DeviceId id{KvFeature::VendorId, KvFeature::ProductId, {}};
  DeviceInformationBlock information{};
  control->Open(&kDescriptor0301, &id, &information);
  SelfRemovingListener first(*control);
  RecordingListener second;
  void* handle = nullptr;
  control->RegisterEventListener(KvFeature::Lighting_State, &first, &handle);
  control->RegisterEventListener(KvFeature::Lighting_State, &second, &handle);
  const uint32_t data = 0;
  EXPECT_EQ(control->NotifyEvent(KvFeature::Lighting_State, 2, &data, 4, 0), S_OK);
  EXPECT_EQ(control->NotifyEvent(KvFeature::Lighting_State, 2, &data, 4, 0), S_OK);
  EXPECT_EQ(first.calls, 1);
  EXPECT_EQ(second.events.size(), 2u);
}

}  // namespace
