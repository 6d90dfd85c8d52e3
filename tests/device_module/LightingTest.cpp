// The lighting features of product 0301: what reaches the device for each host request.

#include <gtest/gtest.h>

#include <cstring>

#include "tests/device_module/TestDevice.h"

namespace {

BrightnessValue Brightness(uint32_t ledId, uint32_t percent) {
  BrightnessValue value = MakeValue<BrightnessValue>();
  value.ledId = ledId;
  value.percent = percent;
  return value;
}

TEST(Lighting, BrightnessPercentBecomesALevelAndAboveHundredCountsAsHundred) {
  struct Case {
    uint32_t percent;
    uint8_t level;
  };
  constexpr Case kCases[] = {{0, 0}, {40, 102}, {50, 127}, {100, 255}, {101, 255}, {356, 255}, {0xFFFFFFFF, 255}};
  auto opened = OpenTestControl();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.percent);
    BrightnessValue value = Brightness(0, c.percent);
    ASSERT_EQ(opened.control->SetFeatureValue(KvFeature::Lighting_Brightness, Header(value)), S_OK);
    ASSERT_FALSE(opened.device->brightnessCalls.empty());
    EXPECT_EQ(opened.device->brightnessCalls.back().level, c.level);
    EXPECT_EQ(value.header.valueType, 9u);
  }
}

TEST(Lighting, BrightnessReadsTheLevelAsRoundedPercent) {
  auto opened = OpenTestControl();
  struct Case {
    uint8_t level;
    uint32_t percent;
  };
  constexpr Case kCases[] = {{0, 0}, {127, 50}, {128, 50}, {255, 100}, {1, 0}, {2, 1}};
  for (const Case& c : kCases) {
    opened.device->levels[1] = c.level;
    BrightnessValue value = Brightness(KvFeature::FirstLedId + 1, 0);
    ASSERT_EQ(opened.control->GetFeatureValue(KvFeature::Lighting_Brightness, Header(value)), S_OK);
    EXPECT_EQ(value.percent, c.percent) << int(c.level);
  }
}

TEST(Lighting, StateSwitchesTheLightsThroughTheBrightness) {
  auto opened = OpenTestControl();
  StateValue off = MakeValue<StateValue>();
  off.state = 0;
  ASSERT_EQ(opened.control->SetFeatureValue(KvFeature::Lighting_State, Header(off)), S_OK);
  EXPECT_EQ(opened.device->brightnessCalls.back().level, 0);
  StateValue read = MakeValue<StateValue>();
  ASSERT_EQ(opened.control->GetFeatureValue(KvFeature::Lighting_State, Header(read)), S_OK);
  EXPECT_EQ(read.state, 0);

  StateValue on = MakeValue<StateValue>();
  on.state = 1;
  ASSERT_EQ(opened.control->SetFeatureValue(KvFeature::Lighting_State, Header(on)), S_OK);
  EXPECT_EQ(opened.device->brightnessCalls.back().level, 255);  // the stored level 100
  ASSERT_EQ(opened.control->GetFeatureValue(KvFeature::Lighting_State, Header(read)), S_OK);
  EXPECT_EQ(read.state, 1);

  // A basic LED id goes to the device's plain LED operations, which this device does not have.
  StateValue basic = MakeValue<StateValue>();
  basic.ledId = 3;
  EXPECT_EQ(opened.control->GetFeatureValue(KvFeature::Lighting_State, Header(basic)), E_NOTIMPL);
  StateValue withSelector = MakeValue<StateValue>();
  withSelector.selector = 2;
  EXPECT_EQ(opened.control->GetFeatureValue(KvFeature::Lighting_State, Header(withSelector)), E_FAIL);
}

TEST(Lighting, OnlyTheStaticEffectWithOneColourReachesTheLightsAsSuch) {
  auto opened = OpenTestControl();
  EffectValue red = MakeValue<EffectValue>();
  red.effect = 6;
  red.colorCount = 1;
  red.colors[0] = 255;
  ASSERT_EQ(opened.control->SetFeatureValue(KvFeature::Lighting_Effect, Header(red)), S_OK);
  const StaticColorCall& call = opened.device->staticColors.back();
  EXPECT_EQ(call.ledId, 0u);
  EXPECT_EQ(call.effect, 1u);
  EXPECT_EQ(call.direction, 2u);
  EXPECT_EQ(call.parameter, 1);
  EXPECT_EQ(call.rgb, (std::vector<uint8_t>{255, 0, 0}));

  EffectValue twoColours = red;
  twoColours.colorCount = 2;
  EXPECT_EQ(opened.control->SetFeatureValue(KvFeature::Lighting_Effect, Header(twoColours)), E_FAIL);
  EXPECT_EQ(opened.device->staticColors.back().colorCount, 0u);
  EffectValue wave = red;
  wave.effect = 1;
  EXPECT_EQ(opened.control->SetFeatureValue(KvFeature::Lighting_Effect, Header(wave)), E_FAIL);
  EXPECT_EQ(opened.device->staticColors.back().effect, 4u);

  // The effect cannot be read back from this device.
  EffectValue read = MakeValue<EffectValue>();
  EXPECT_EQ(opened.control->GetFeatureValue(KvFeature::Lighting_Effect, Header(read)), E_NOTIMPL);
}

TEST(Lighting, EffectParametersAndDirectionAreTranslated) {
  struct Case {
    uint32_t flags;
    uint32_t parameter;
    uint8_t expectedParameter;
    uint32_t expectedDirection;
  };
  constexpr Case kCases[] = {{0, 1, 2, 2}, {0, 3, 4, 2}, {0, 9, 1, 2}, {0x20, 0x1FF, 0xFF, 2}, {0x2, 0, 1, 1}};
  auto opened = OpenTestControl();
  for (const Case& c : kCases) {
    EffectValue value = MakeValue<EffectValue>();
    value.effect = 6;
    value.effectFlags = c.flags;
    value.parameter = c.parameter;
    value.colorCount = 1;
    opened.control->SetFeatureValue(KvFeature::Lighting_Effect, Header(value));
    EXPECT_EQ(opened.device->staticColors.back().parameter, c.expectedParameter);
    EXPECT_EQ(opened.device->staticColors.back().direction, c.expectedDirection);
  }
}

TEST(Lighting, FramesFailUntilARegionWasAskedForThenSendOneRowOfSixtyFour) {
  auto opened = OpenTestControl();
  auto frame = std::make_unique<CustomFrameValue>(MakeValue<CustomFrameValue>());
  for (int cell = 0; cell < 64; ++cell) {
    frame->cells[cell * 3] = static_cast<uint8_t>(cell);
    frame->cells[cell * 3 + 2] = static_cast<uint8_t>(255 - cell);
  }
  EXPECT_EQ(opened.control->SetFeatureValue(KvFeature::Lighting_CustomFrame, Header(*frame)), E_FAIL);
  EXPECT_TRUE(opened.device->frameRows.empty());

  auto region = std::make_unique<RegionInfoValue>(MakeValue<RegionInfoValue>());
  ASSERT_EQ(opened.control->GetFeatureValue(KvFeature::Lighting_RegionInfo, Header(*region)), S_OK);
  ASSERT_EQ(opened.control->SetFeatureValue(KvFeature::Lighting_CustomFrame, Header(*frame)), S_OK);
  ASSERT_EQ(opened.device->frameRows.size(), 1u);
  const FrameRowCall& row = opened.device->frameRows[0];
  EXPECT_EQ(row.row, 0);
  EXPECT_EQ(row.firstColumn, 0);
  EXPECT_EQ(row.lastColumn, 63);
  ASSERT_EQ(row.rgb.size(), 64u * 3);
  EXPECT_EQ(row.rgb[9 * 3], 9);  // host cell 9 (row 1, column 1) is LED 0x8000000A
  EXPECT_EQ(row.rgb[9 * 3 + 2], 246);
}

TEST(Lighting, AFailingRowFailsTheFrame) {
  auto opened = OpenTestControl();
  auto region = std::make_unique<RegionInfoValue>(MakeValue<RegionInfoValue>());
  opened.control->GetFeatureValue(KvFeature::Lighting_RegionInfo, Header(*region));
  opened.device->frameRowResult = E_FAIL;
  auto frame = std::make_unique<CustomFrameValue>(MakeValue<CustomFrameValue>());
  EXPECT_EQ(opened.control->SetFeatureValue(KvFeature::Lighting_CustomFrame, Header(*frame)), E_FAIL);
}

TEST(Lighting, RegionsAreConnectedWhereALightAnswers) {
  auto opened = OpenTestControl(2);
  auto region = std::make_unique<RegionInfoValue>(MakeValue<RegionInfoValue>());
  ASSERT_EQ(opened.control->GetFeatureValue(KvFeature::Lighting_RegionInfo, Header(*region)), S_OK);
  EXPECT_EQ(region->connected, 1u);
  EXPECT_EQ(region->rows, 8);
  EXPECT_EQ(region->columns, 8);
  EXPECT_EQ(region->cellCount, 64u);
  EXPECT_EQ(region->cells[63], 63u);

  for (uint32_t n = 0; n < 4; ++n) {
    region->regionId = KvFeature::FirstLedId + n;
    ASSERT_EQ(opened.control->GetFeatureValue(KvFeature::Lighting_RegionInfo, Header(*region)), S_OK);
    EXPECT_EQ(region->connected, n < 2 ? 1u : 0u) << n;
    EXPECT_EQ(region->cellCount, 1u);
    EXPECT_EQ(region->cells[0], n);
  }
  region->regionId = 0x12345;
  EXPECT_EQ(opened.control->GetFeatureValue(KvFeature::Lighting_RegionInfo, Header(*region)), E_FAIL);

  auto enumerated = std::make_unique<EnumRegionValue>(MakeValue<EnumRegionValue>());
  enumerated->index = 0;
  ASSERT_EQ(opened.control->GetFeatureValue(KvFeature::Lighting_EnumRegion, Header(*enumerated)), S_OK);
  EXPECT_EQ(enumerated->region.regionId, KvFeature::FirstLedId);
  EXPECT_EQ(enumerated->region.connected, 1u);
  enumerated->index = 64;
  EXPECT_EQ(opened.control->GetFeatureValue(KvFeature::Lighting_EnumRegion, Header(*enumerated)), E_FAIL);

  FeatureWordValue count = MakeValue<FeatureWordValue>();
  ASSERT_EQ(opened.control->GetFeatureValue(KvFeature::Lighting_NumRegion, Header(count)), S_OK);
  EXPECT_EQ(count.value, 64u);
  CustomFrameInfoValue info = MakeValue<CustomFrameInfoValue>();
  ASSERT_EQ(opened.control->GetFeatureValue(KvFeature::Lighting_CustomFrameInfo, Header(info)), S_OK);
  EXPECT_EQ(info.rows, 8);
  EXPECT_EQ(info.columns, 8);
}

TEST(Lighting, WithMoreThanSixtyFourLightsOnlyTheWholeDeviceRegionAnswers) {
  auto opened = OpenTestControl(65);
  auto region = std::make_unique<RegionInfoValue>(MakeValue<RegionInfoValue>());
  EXPECT_EQ(opened.control->GetFeatureValue(KvFeature::Lighting_RegionInfo, Header(*region)), S_OK);
  region->regionId = KvFeature::FirstLedId;
  EXPECT_EQ(opened.control->GetFeatureValue(KvFeature::Lighting_RegionInfo, Header(*region)), E_FAIL);
}

TEST(Lighting, InputMappingsAnswerWithoutPositionsAndTrackKeyStates) {
  auto opened = OpenTestControl();
  MapInputToFrameValue value = MakeValue<MapInputToFrameValue>();
  value.inputKind = 3;
  EXPECT_EQ(opened.control->GetFeatureValue(KvFeature::Lighting_MapInputToFrame, Header(value)), E_FAIL);

  value.inputKind = 1;
  ASSERT_EQ(opened.control->GetFeatureValue(KvFeature::Lighting_MapInputToFrame, Header(value)), S_OK);
  EXPECT_EQ(value.row, -1);
  EXPECT_EQ(value.column, 65535u);
  EXPECT_EQ(value.flag, 1u);

  value.inputKind = 14;
  value.keyData[0] = 10;
  const uint16_t press = 40;
  std::memcpy(&value.keyData[2], &press, sizeof(press));
  EXPECT_EQ(opened.control->GetFeatureValue(KvFeature::Lighting_MapInputToFrame, Header(value)), S_OK);
  EXPECT_EQ(value.flag, 1u);
  EXPECT_EQ(opened.control->GetFeatureValue(KvFeature::Lighting_MapInputToFrame, Header(value)), E_FAIL);
  const uint16_t release = 5;
  std::memcpy(&value.keyData[2], &release, sizeof(release));
  EXPECT_EQ(opened.control->GetFeatureValue(KvFeature::Lighting_MapInputToFrame, Header(value)), S_OK);
  EXPECT_EQ(value.flag, 0u);
}

TEST(Lighting, RegionLocationsAndTheUnlistedIdFail) {
  auto opened = OpenTestControl();
  auto location = std::make_unique<std::array<uint8_t, 12556>>();
  auto* header = reinterpret_cast<FeatureValueHeader*>(location->data());
  header->size = 12556;
  EXPECT_EQ(opened.control->GetFeatureValue(KvFeature::Lighting_RegionLocationInfo, header), E_FAIL);
  BrightnessValue value = Brightness(0, 50);
  EXPECT_EQ(opened.control->SetFeatureValue(0x5010003, Header(value)), E_FAIL);
}

}  // namespace
