// Information and parameter requests answered from the feature records.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "device_module/control/CKvDeviceControlLogger.h"
#include "device_module/features/CFeature.h"
#include "tests/device_module/TestDevice.h"

namespace {

// A buffer of exactly the given size on the heap, so that a write past it is caught.
struct ExactBuffer {
  explicit ExactBuffer(uint32_t size, uint32_t number = 0) : bytes(new unsigned char[size]), size(size) {
    std::memset(bytes.get(), 0xAB, size);
    header()->size = size;
    if (size >= 28) std::memcpy(bytes.get() + 24, &number, sizeof(number));
  }
  FeatureValueHeader* header() { return reinterpret_cast<FeatureValueHeader*>(bytes.get()); }
  uint32_t WordAt(size_t offset) const {
    uint32_t word = 0;
    std::memcpy(&word, bytes.get() + offset, sizeof(word));
    return word;
  }
  std::unique_ptr<unsigned char[]> bytes;
  uint32_t size;
};

TEST(FeatureBase, IndexesFeaturesInAscendingIdOrder) {
  auto opened = OpenTestControl();
  FeatureInfo info{};
  ASSERT_EQ(opened.control->GetFeatureInfoByIndex(0, KvFeature::GroupLighting, &info), S_OK);
  EXPECT_EQ(info.featureId, KvFeature::Lighting_State);  // smaller than Lighting_LEDType
  ASSERT_EQ(opened.control->GetFeatureInfoByIndex(10, KvFeature::GroupLighting, &info), S_OK);
  EXPECT_EQ(info.featureId, KvFeature::Lighting_LEDType);
  EXPECT_EQ(opened.control->GetFeatureInfoByIndex(11, KvFeature::GroupLighting, &info), E_FAIL);
  EXPECT_EQ(opened.control->GetFeatureInfoByIndex(0, 0x502, &info), E_FAIL);
}

TEST(FeatureBase, LedTypeAnswersFromTheDescriptorList) {
  auto opened = OpenTestControl();
  IKvDeviceControl& control = *opened.control;

  ExactBuffer defaultValue(28);
  ASSERT_EQ(control.GetFeatureParam(KvFeature::Lighting_LEDType, KvFeature::ParamDefault, defaultValue.header()), S_OK);
  EXPECT_EQ(defaultValue.WordAt(24), 5u);

  ExactBuffer minimum(28);
  EXPECT_EQ(control.GetFeatureParam(KvFeature::Lighting_LEDType, KvFeature::ParamMinimum, minimum.header()), E_FAIL);

  // Allowed values: a buffer naming no allowed value gets the first, the last one ends the enumeration.
  FeatureWordValue allowed = MakeValue<FeatureWordValue>();
  allowed.value = 7;
  ASSERT_EQ(control.GetFeatureParam(KvFeature::Lighting_LEDType, KvFeature::ParamAllowedValue, &allowed.header), S_OK);
  EXPECT_EQ(allowed.value, 5u);
  EXPECT_EQ(allowed.header.valueType, 0u);
  EXPECT_EQ(control.GetFeatureParam(KvFeature::Lighting_LEDType, KvFeature::ParamAllowedValue, &allowed.header),
            E_FAIL);
}

TEST(FeatureBase, SizedWordFeaturesCheckTheBufferSize) {
  auto opened = OpenTestControl();
  ExactBuffer tooLarge(32);
  EXPECT_EQ(opened.control->GetFeatureParam(KvFeature::DeviceConfig_Param1, KvFeature::ParamDefault, tooLarge.header()),
            E_INVALIDARG);
  ExactBuffer exact(28);
  EXPECT_EQ(opened.control->GetFeatureParam(KvFeature::DeviceConfig_Param1, KvFeature::ParamDefault, exact.header()),
            E_FAIL);  // no parameter list
}

// The lists of Brightness and Effect hold one-word values although their features are larger: the caller
// gets a buffer of its feature's size and type, the number at byte 24 and zeros after it.
TEST(FeatureBase, LargerFeaturesGetTheirParametersInTheirOwnSize) {
  struct Case {
    uint32_t featureId;
    uint32_t kind;
    uint32_t number;
  };
  constexpr Case kCases[] = {
      {KvFeature::Lighting_Brightness, KvFeature::ParamMinimum, 0},
      {KvFeature::Lighting_Brightness, KvFeature::ParamMaximum, 100},
      {KvFeature::Lighting_Brightness, KvFeature::ParamStep, 1},
      {KvFeature::Lighting_Brightness, KvFeature::ParamDefault, 50},
      {KvFeature::Lighting_Effect, KvFeature::ParamMinimum, 0},
      {KvFeature::Lighting_Effect, KvFeature::ParamMaximum, 6},
      {KvFeature::Lighting_Effect, KvFeature::ParamStep, 1},
      {KvFeature::Lighting_Effect, KvFeature::ParamDefault, 0},
  };
  auto opened = OpenTestControl();
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.featureId << " kind " << c.kind);
    FeatureInfo info{};
    ASSERT_EQ(opened.control->GetFeatureInfo(c.featureId, &info), S_OK);
    ExactBuffer buffer(info.valueSize);
    ASSERT_EQ(opened.control->GetFeatureParam(c.featureId, c.kind, buffer.header()), S_OK);
    EXPECT_EQ(buffer.header()->size, info.valueSize);
    EXPECT_EQ(buffer.header()->valueType, info.valueType);
    EXPECT_EQ(buffer.WordAt(24), c.number);
    for (uint32_t offset = 28; offset < info.valueSize; ++offset) ASSERT_EQ(buffer.bytes[offset], 0) << offset;
  }
  ExactBuffer buffer(40);
  EXPECT_EQ(
      opened.control->GetFeatureParam(KvFeature::Lighting_Brightness, KvFeature::ParamAllowedValue, buffer.header()),
      E_FAIL);
}

TEST(FeatureBase, ControlsOnManyThreadsLeaveTheSharedTablesAsTheyAre) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      for (int round = 0; round < 20; ++round) {
        auto opened = OpenTestControl();
        ExactBuffer value(28);
        EXPECT_EQ(opened.control->GetFeatureParam(KvFeature::Lighting_LEDType, KvFeature::ParamDefault, value.header()),
                  S_OK);
        EXPECT_EQ(value.WordAt(24), 5u);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // The record keeps its own list; only each control's index uses the descriptor's.
  EXPECT_EQ(kFeatureTable[28].paramCount, 4u);
  EXPECT_EQ(kFeatureTable[28].params, feature_tables::kLedTypeParams.data());
}

// Every get and set of every feature, through the plain and the tracing control, with a size word below
// the feature's value size: refused before anything is read or written, and nothing reaches the device.
template <class Control>
void ExpectSmallRecordsRefused() {
  auto opened = OpenTestControl<Control>();
  IKvDeviceControl& control = *opened.control;
  int features = 0;
  FeatureGroupInfo group{};
  for (KvU32 g = 0; control.GetFeatureGroupInfoByIndex(g, &group) == S_OK; ++g) {
    FeatureInfo info{};
    for (KvU32 f = 0; control.GetFeatureInfoByIndex(f, group.groupId, &info) == S_OK; ++f, ++features) {
      std::set<uint32_t> sizes{uint32_t{sizeof(FeatureValueHeader)}, info.valueSize - 4};
      for (const uint32_t size : sizes) {
        for (const bool set : {false, true}) {
          SCOPED_TRACE(testing::Message() << (set ? "set " : "get ") << info.name << ", size word " << size);
          ExactBuffer buffer(size, 1);
          const std::vector<unsigned char> before(buffer.bytes.get(), buffer.bytes.get() + size);
          const KvResult result = set ? control.SetFeatureValue(info.featureId, buffer.header())
                                      : control.GetFeatureValue(info.featureId, buffer.header());
          EXPECT_EQ(result, E_INVALIDARG);
          EXPECT_TRUE(std::equal(before.begin(), before.end(), buffer.bytes.get())) << "the record changed";
        }
      }
    }
  }
  EXPECT_EQ(features, 39);
  const TestDevice& device = *opened.device;
  EXPECT_TRUE(device.frameRows.empty() && device.staticColors.empty() && device.brightnessCalls.empty());
  EXPECT_EQ(device.reconnects + device.disconnects, 0);
}

TEST(FeatureBase, RequestsRefuseARecordSmallerThanTheirFeature) {
  ExpectSmallRecordsRefused<CKvDeviceControl>();
  ExpectSmallRecordsRefused<CKvDeviceControlLogger>();
}

TEST(FeatureBase, SetWithoutHandlerFailsAndLeavesTheBuffer) {
  auto opened = OpenTestControl();
  ConfigWordValue status = MakeValue<ConfigWordValue>();
  status.header.valueType = 0x1234;
  status.value = 77;
  EXPECT_EQ(opened.control->SetFeatureValue(KvFeature::DeviceConfig_DeviceStatus, &status.header), E_FAIL);
  EXPECT_EQ(status.header.valueType, 0x1234u);
  EXPECT_EQ(status.value, 77u);

  // A successful get leaves the feature's value type in the buffer.
  EXPECT_EQ(opened.control->GetFeatureValue(KvFeature::DeviceConfig_DeviceStatus, &status.header), S_OK);
  EXPECT_EQ(status.header.valueType, 0x70000000u);
}

}  // namespace
