// The device information and configuration features.

#include <gtest/gtest.h>

#include <string_view>

#include "tests/device_module/TestDevice.h"

namespace {

TEST(DeviceInfo, ReportsFirmwareEditionSerialAndId) {
  auto opened = OpenTestControl();
  FeatureWordValue firmware = MakeValue<FeatureWordValue>();
  firmware.header.requestFlags = 0x55;
  ASSERT_EQ(opened.control->GetFeatureValue(KvFeature::FirmwareVersion, Header(firmware)), S_OK);
  EXPECT_EQ(firmware.value, 0x01000000u);
  EXPECT_EQ(firmware.header.requestFlags, 0u);  // the whole value is written
  EXPECT_EQ(firmware.header.size, 28u);

  FeatureWordValue edition = MakeValue<FeatureWordValue>();
  edition.value = 0xFFFF;
  ASSERT_EQ(opened.control->GetFeatureValue(KvFeature::EditionAndLayout, Header(edition)), S_OK);
  EXPECT_EQ(edition.value, 0u);
  EXPECT_EQ(opened.control->SetFeatureValue(KvFeature::EditionAndLayout, Header(edition)), E_FAIL);  // read only

  SerialNoValue serial = MakeValue<SerialNoValue>();
  ASSERT_EQ(opened.control->GetFeatureValue(KvFeature::SerialNo, Header(serial)), S_OK);
  EXPECT_EQ(std::string_view(serial.text), "0123456789ABCDEF");
  EXPECT_EQ(serial.length, 16);

  DeviceInfoValue info = MakeValue<DeviceInfoValue>();
  ASSERT_EQ(opened.control->GetFeatureValue(KvFeature::DeviceInfo, Header(info)), S_OK);
  EXPECT_EQ(info.deviceId.vendorId, 0x4718);
  EXPECT_EQ(info.deviceId.productId, 0x0301);
}

TEST(DeviceInfo, ADeviceFailureLeavesTheValue) {
  auto opened = OpenTestControl();
  opened.device->firmwareResult = E_ABORT;
  FeatureWordValue firmware = MakeValue<FeatureWordValue>();
  firmware.value = 42;
  EXPECT_EQ(opened.control->GetFeatureValue(KvFeature::FirmwareVersion, Header(firmware)), E_ABORT);
  EXPECT_EQ(firmware.value, 42u);
}

TEST(DeviceConfig, StatusFollowsTheFirmwareProbe) {
  struct Case {
    KvResult probe;
    uint32_t status;
  };
  constexpr Case kCases[] = {{S_OK, 0}, {E_ABORT, 2}, {E_FAIL, 1}, {E_NOTIMPL, 1}, {1, 1}};
  auto opened = OpenTestControl();
  for (const Case& c : kCases) {
    opened.device->firmwareResult = c.probe;
    ConfigWordValue status = MakeValue<ConfigWordValue>();
    ASSERT_EQ(opened.control->GetFeatureValue(KvFeature::DeviceConfig_DeviceStatus, Header(status)), S_OK);
    EXPECT_EQ(status.value, c.status) << c.probe;
  }
}

TEST(DeviceConfig, DeviceModeSwitchesTheDeviceAndRefusesOtherValues) {
  auto opened = OpenTestControl();
  DeviceModeValue mode = MakeValue<DeviceModeValue>();
  mode.mode = 1;
  EXPECT_EQ(opened.control->SetFeatureValue(KvFeature::DeviceConfig_DeviceMode, Header(mode)), E_NOTIMPL);
  EXPECT_EQ(opened.control->SetFeatureValue(KvFeature::DeviceConfig_DeviceMode, Header(mode)), E_NOTIMPL);
  mode.mode = 0;
  mode.reapplyEffect = 1;  // the effect cannot be read back here, so nothing is set again
  EXPECT_EQ(opened.control->SetFeatureValue(KvFeature::DeviceConfig_DeviceMode, Header(mode)), E_NOTIMPL);
  EXPECT_TRUE(opened.device->staticColors.empty());
  mode.mode = 2;
  EXPECT_EQ(opened.control->SetFeatureValue(KvFeature::DeviceConfig_DeviceMode, Header(mode)), E_FAIL);
  EXPECT_EQ(opened.device->deviceModes, (std::vector<uint8_t>{3, 3, 0}));

  EXPECT_EQ(opened.control->GetFeatureValue(KvFeature::DeviceConfig_DeviceMode, Header(mode)), E_NOTIMPL);
}

TEST(DeviceConfig, ParamFiveConnectsOrDisconnects) {
  auto opened = OpenTestControl();
  FeatureWordValue value = MakeValue<FeatureWordValue>();
  value.value = 1;
  opened.device->reconnectResult = E_FAIL;
  EXPECT_EQ(opened.control->SetFeatureValue(KvFeature::DeviceConfig_Param5, Header(value)), E_FAIL);
  opened.device->reconnectResult = S_OK;
  EXPECT_EQ(opened.control->SetFeatureValue(KvFeature::DeviceConfig_Param5, Header(value)), S_OK);
  EXPECT_EQ(opened.device->reconnects, 2);
  EXPECT_EQ(value.header.valueType, 0x80000000u);
  value.value = 0x100;  // the low byte counts: 0
  EXPECT_EQ(opened.control->SetFeatureValue(KvFeature::DeviceConfig_Param5, Header(value)), S_OK);
  EXPECT_EQ(opened.device->disconnects, 1);
  value.value = 2;
  EXPECT_EQ(opened.control->SetFeatureValue(KvFeature::DeviceConfig_Param5, Header(value)), E_FAIL);
}

TEST(DeviceConfig, FeaturesThatThisDeviceLacksFail) {
  struct Case {
    uint32_t featureId;
    bool set;
    KvResult result;
  };
  constexpr Case kCases[] = {
      {KvFeature::DeviceConfig_PerformanceMode, false, E_FAIL},
      {KvFeature::DeviceConfig_FanMode, false, E_NOTIMPL},
      {KvFeature::DeviceConfig_FanMode, true, E_NOTIMPL},
      {KvFeature::DeviceConfig_ExtGPUModule, false, E_NOTIMPL},
      {KvFeature::DeviceConfig_Param1, false, E_NOTIMPL},
      {KvFeature::DeviceConfig_Param1, true, E_NOTIMPL},
      {KvFeature::DeviceConfig_Param1 + 1, false, E_NOTIMPL},
      {KvFeature::DeviceConfig_Param1 + 3, false, E_NOTIMPL},
      {KvFeature::DeviceConfig_Param5, false, E_FAIL},
      {KvFeature::DeviceConfig_Param8, true, E_FAIL},
  };
  auto opened = OpenTestControl();
  for (const Case& c : kCases) {
    FeatureInfo info{};
    ASSERT_EQ(opened.control->GetFeatureInfo(c.featureId, &info), S_OK);
    ConfigWordValue value = MakeValue<ConfigWordValue>();
    value.header.size = info.valueSize;  // 32, or 28 for the parameters
    const KvResult result = c.set ? opened.control->SetFeatureValue(c.featureId, Header(value))
                                  : opened.control->GetFeatureValue(c.featureId, Header(value));
    EXPECT_EQ(result, c.result) << std::hex << c.featureId << (c.set ? " set" : " get");
  }
}

}  // namespace
