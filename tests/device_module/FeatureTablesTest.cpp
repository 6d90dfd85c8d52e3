// The device as the host sees it: every feature with its id, type, size and name, the groups, the
// parameter lists, and the layout of the LED row.

#include <gtest/gtest.h>

#include <cstring>
#include <string_view>

#include "device_module/features/FeatureTables.h"
#include "tests/device_module/TestDevice.h"

namespace {

struct ExpectedFeature {
  uint32_t id;
  std::string_view name;
  uint32_t valueType;
  uint32_t valueSize;
  uint32_t params;
};

constexpr ExpectedFeature kExpected[] = {
    {0x10001, "FirmwareVersion", 0, 28, 0},
    {0x10002, "SerialNo", 4, 96, 0},
    {0x10003, "EditionAndLayout", 0, 28, 0},
    {0x18001, "DeviceInfo", 0x70000000, 72, 0},
    {0x20001, "DeviceConfig_DeviceMode", 6, 36, 0},
    {0x20002, "DeviceConfig_DeviceStatus", 0x70000000, 32, 0},
    {0x20003, "DeviceConfig_PerformanceMode", 0x35, 32, 0},
    {0x20004, "DeviceConfig_FanMode", 0x34, 32, 0},
    {0x20005, "DeviceConfig_FunctionKeyState", 0x70000000, 32, 0},
    {0x20006, "DeviceConfig_ManualFanMode", 0x36, 36, 0},
    {0x20007, "DeviceConfig_ManualFanSpdRange", 0x33, 44, 0},
    {0x20008, "DeviceConfig_FanControl", 0x37, 32, 0},
    {0x20009, "DeviceConfig_MonitorBrightness", 0x70000000, 32, 0},
    {0x2000A, "DeviceConfig_ScreenRefreshRate", 0x70000000, 32, 0},
    {0x2000B, "DeviceConfig_EnumScrnRfrshRate", 0x70000000, 36, 0},
    {0x2000C, "DeviceConfig_ScreenSetting", 0x70000000, 32, 0},
    {0x2000D, "DeviceConfig_KbDeltaBrightness", 0x39, 36, 0},
    {0x28001, "DeviceConfig_Param1", 0x80000000, 28, 0},
    {0x28002, "DeviceConfig_Param2", 0x80000000, 28, 0},
    {0x28003, "DeviceConfig_Param3", 0x80000000, 28, 0},
    {0x28004, "DeviceConfig_Param4", 0x80000000, 28, 0},
    {0x28005, "DeviceConfig_Param5", 0x80000000, 28, 0},
    {0x28006, "DeviceConfig_Param6", 0x80000000, 28, 0},
    {0x28007, "DeviceConfig_Param7", 0x80000000, 28, 0},
    {0x28008, "DeviceConfig_Param8", 0x80000000, 28, 0},
    {0x2000E, "DeviceConfig_ExtGPUModule", 0x1D, 32, 0},
    {0x2000F, "DeviceConfig_AdvFanModeWattage", 0x3C, 36, 0},
    {0x20010, "DeviceConfig_FanCurrentSpeed", 0x36, 36, 0},
    {0x501F001, "Lighting_LEDType", 0, 28, 4},
    {0x5010001, "Lighting_State", 8, 36, 0},
    {0x5010002, "Lighting_Brightness", 9, 40, 4},
    {0x5010004, "Lighting_Effect", 7, 140, 4},
    {0x5010005, "Lighting_CustomFrameInfo", 0x70000000, 36, 0},
    {0x5010006, "Lighting_CustomFrame", 0xA, 1912, 0},
    {0x5010007, "Lighting_MapInputToFrame", 0xB, 80, 0},
    {0x5010008, "Lighting_NumRegion", 0, 28, 0},
    {0x5010009, "Lighting_EnumRegion", 0x31, 2552, 0},
    {0x501000A, "Lighting_RegionInfo", 0x32, 2548, 0},
    {0x501000B, "Lighting_RegionLocationInfo", 0x70000000, 12556, 0},
};

TEST(FeatureTables, HoldEveryFeatureInTableOrder) {
  ASSERT_EQ(std::size(kExpected), kFeatureTable.size());
  for (size_t i = 0; i < kFeatureTable.size(); ++i) {
    SCOPED_TRACE(kExpected[i].name);
    const FeatureRecord& record = kFeatureTable[i];
    EXPECT_EQ(record.info.featureId, kExpected[i].id);
    EXPECT_EQ(std::string_view(record.info.name), kExpected[i].name);
    EXPECT_EQ(record.info.valueType, kExpected[i].valueType);
    EXPECT_EQ(record.info.valueSize, kExpected[i].valueSize);
    EXPECT_EQ(record.info.flags, 0u);
    EXPECT_EQ(record.paramCount, kExpected[i].params);
  }
}

TEST(FeatureTables, ControlReportsEveryFeatureAsTheHostSeesIt) {
  auto opened = OpenTestControl();
  for (const ExpectedFeature& expected : kExpected) {
    SCOPED_TRACE(expected.name);
    FeatureInfo info{};
    ASSERT_EQ(opened.control->GetFeatureInfo(expected.id, &info), S_OK);
    EXPECT_EQ(info.featureId, expected.id);
    EXPECT_EQ(std::string_view(info.name), expected.name);
    EXPECT_EQ(info.valueType, expected.valueType);
    EXPECT_EQ(info.valueSize, expected.valueSize);
  }
  FeatureInfo info{};
  EXPECT_EQ(opened.control->GetFeatureInfo(0x5010003, &info), E_FAIL);  // no record
}

TEST(FeatureTables, GroupsNameTheirRecordsByFirstAndCount) {
  struct Group {
    uint32_t id;
    std::string_view name;
    uint32_t count;
    uint32_t firstId;
  };
  constexpr Group kGroups[] = {
      {1, "DeviceInfo", 4, 0x10001}, {2, "DeviceConfig", 24, 0x20001}, {0x501, "Lighting", 11, 0x501F001}};
  ASSERT_EQ(kFeatureGroups.size(), std::size(kGroups));
  uint32_t total = 0;
  for (size_t i = 0; i < kFeatureGroups.size(); ++i) {
    EXPECT_EQ(kFeatureGroups[i].groupId, kGroups[i].id);
    EXPECT_EQ(std::string_view(kFeatureGroups[i].name), kGroups[i].name);
    EXPECT_EQ(kFeatureGroups[i].featureCount, kGroups[i].count);
    EXPECT_EQ(kFeatureGroups[i].firstFeature->info.featureId, kGroups[i].firstId);
    for (uint32_t f = 0; f < kFeatureGroups[i].featureCount; ++f) {
      EXPECT_EQ(kFeatureGroups[i].firstFeature[f].info.featureId >> 16, kGroups[i].id);
    }
    total += kFeatureGroups[i].featureCount;
  }
  EXPECT_EQ(total, kFeatureTable.size());

  EXPECT_STREQ(kDescriptor0301.name, "0301");
  EXPECT_EQ(kDescriptor0301.supportedDevices[0].key, 0x0301u);
  EXPECT_EQ(kDescriptor0301.supportedDevices[0].deviceType, 7u);
  EXPECT_EQ(kDescriptor0301.supportedDevices[0].updateIntervalMs, 1u);
  EXPECT_STREQ(kDescriptor0301.contexts[0].name, "##ContextName##");
}

TEST(FeatureTables, HostCellNineLandsOnDeviceCellNineWhichIsTheTenthLight) {
  const MatrixLayoutTable& layout = *kDescriptor0301.supportedDevices[0].layout;
  EXPECT_EQ(layout.inputRows, 8);
  EXPECT_EQ(layout.inputColumns, 8);
  EXPECT_EQ(layout.deviceRows, 1);
  EXPECT_EQ(layout.deviceColumns, 64);
  const MatrixLayoutEntry& entry = layout.entries[0];
  EXPECT_EQ(entry.cellMap[9].target, 9u);
  EXPECT_EQ(entry.leds[9].cells[0], 9u);
  EXPECT_EQ(entry.leds[9].ledId, 0x8000000Au);
  EXPECT_EQ(entry.leds[63].ledId, 0x80000040u);
}

}  // namespace
