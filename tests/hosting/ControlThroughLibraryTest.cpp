// A control of the real library, reached through its one export against the simulated bridge: parameter
// requests into host records smaller than their feature, and a second control of the device opened beside
// the first, as a host does when it finds the device again.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/hosting/LibraryHost.h"

namespace {

using namespace std::chrono_literals;

constexpr unsigned char kFill = 0xA5;
constexpr size_t kGuardBytes = 256;

// A host record that begins with a value header whose size word is `sizeWord`, followed by `extra` bytes of
// the host's own; every byte after the size word holds a pattern.
std::vector<unsigned char> HostRecord(uint32_t sizeWord, size_t extra) {
  std::vector<unsigned char> bytes(sizeWord + extra, kFill);
  std::memcpy(bytes.data(), &sizeWord, sizeof(sizeWord));
  return bytes;
}

FeatureValueHeader* HeaderOf(std::vector<unsigned char>& bytes) {
  return reinterpret_cast<FeatureValueHeader*>(bytes.data());
}

bool AnyGroupActive(simbridge::Bridge& bridge) {
  const simbridge::Json description = bridge.Describe();
  for (const simbridge::Json& group : description["groups"]) {
    if (group.value("active", false)) return true;
  }
  return false;
}

class ControlThroughLibrary : public testing::Test {
 protected:
  void SetUp() override {
    paired_.emplace(hosting::MakePairedBridge());
    std::string error;
    ASSERT_TRUE(host_.Start(error)) << error;
  }

  std::optional<hosting::PairedBridge> paired_;
  hosting::LibraryHost host_;
};

// A record whose size word is below the feature's value size is refused with E_INVALIDARG and keeps every
// byte: in a block of exactly that size (the sanitizer sees a write past it) and in one with a guard after it
// (a build without the sanitizer sees it there).
TEST_F(ControlThroughLibrary, ParameterRequestsWriteNothingIntoARecordSmallerThanTheFeature) {
  constexpr KvU32 kFeatures[] = {KvFeature::Lighting_LEDType, KvFeature::Lighting_Brightness,
                                 KvFeature::Lighting_Effect, KvFeature::DeviceConfig_Param1,
                                 KvFeature::FirmwareVersion};
  constexpr KvU32 kKinds[] = {KvFeature::ParamMinimum, KvFeature::ParamMaximum, KvFeature::ParamStep,
                              KvFeature::ParamDefault, KvFeature::ParamAllowedValue};
  IKvDeviceControl& control = host_.control();
  for (const KvU32 featureId : kFeatures) {
    FeatureInfo info{};
    ASSERT_EQ(control.GetFeatureInfo(featureId, &info), S_OK);
    // The header alone, the one-word value the header once named for parameters, and 4 bytes short.
    std::set<KvU32> sizes;
    for (const KvU32 size : {KvU32{sizeof(FeatureValueHeader)}, KvU32{sizeof(FeatureWordValue)}, info.valueSize - 4}) {
      if (size < info.valueSize) sizes.insert(size);
    }
    for (const KvU32 kind : kKinds) {
      for (const KvU32 size : sizes) {
        SCOPED_TRACE(testing::Message() << std::hex << "feature 0x" << featureId << std::dec << ", kind " << kind
                                        << ", size word " << size << " of " << info.valueSize);
        for (const size_t extra : {size_t{0}, kGuardBytes}) {
          std::vector<unsigned char> record = HostRecord(size, extra);
          const std::vector<unsigned char> before = record;
          EXPECT_EQ(control.GetFeatureParam(featureId, kind, HeaderOf(record)), E_INVALIDARG);
          EXPECT_TRUE(record == before) << "the record changed";
        }
      }
    }
  }

  // A record of the feature's size still gets the parameter, the number at byte 24.
  BrightnessValue brightness{};
  brightness.header.size = sizeof(brightness);
  ASSERT_EQ(control.GetFeatureParam(KvFeature::Lighting_Brightness, KvFeature::ParamDefault, &brightness.header), S_OK);
  EXPECT_EQ(brightness.header.size, sizeof(brightness));
  EXPECT_EQ(brightness.reserved, 50u);
  EffectValue effect{};
  effect.header.size = sizeof(effect);
  ASSERT_EQ(control.GetFeatureParam(KvFeature::Lighting_Effect, KvFeature::ParamMaximum, &effect.header), S_OK);
  EXPECT_EQ(effect.reserved, 6u);
}

// The bridge streams a group to one connection: the control that connected last. Releasing an older control
// leaves the group to it; releasing that one switches the group off.
TEST_F(ControlThroughLibrary, ReleasingAnOlderControlLeavesTheLightsOnTheNewerOne) {
  simbridge::Bridge& bridge = paired_->bridge;
  ASSERT_GE(host_.SendFrame(200, 0, 0), 0);
  ASSERT_TRUE(bridge.WaitForColour(0, 200 * 257, 0, 0, 10s).has_value());

  // The host finds the device again and opens it beside the first control; its first frame connects it.
  hosting::HostPtr<IKvDeviceControl> newer = host_.OpenControl();
  ASSERT_NE(newer, nullptr);
  ASSERT_GE(hosting::AskWholeDeviceRegion(*newer), 0);
  ASSERT_GE(hosting::SendFrame(*newer, 0, 200, 0), 0);
  ASSERT_TRUE(bridge.WaitForColour(0, 0, 200 * 257, 0, 10s).has_value());

  host_.ReleaseControl();
  EXPECT_TRUE(AnyGroupActive(bridge));
  ASSERT_GE(hosting::SendFrame(*newer, 0, 0, 200), 0);
  EXPECT_TRUE(bridge.WaitForColour(0, 0, 0, 200 * 257, 10s).has_value()) << "the newer control's frame never arrived";

  newer.reset();
  EXPECT_FALSE(AnyGroupActive(bridge));
}

}  // namespace
