// The enumerator and the Hue device against the simulated bridge: from a bridge file to colours at the
// bridge, as the host drives them.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <vector>

#include "device_module/device/BridgeFilePath.h"
#include "device_module/device/CPhilipsHueDevice.h"
#include "device_module/enumerator/CKv0301Enum.h"
#include "device_module/enumerator/DeviceIdentity.h"
#include "tests/device_module/TestDevice.h"
#include "tests/simbridge/SimBridgeClient.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class HueDevice : public testing::Test {
 protected:
  void SetUp() override {
    farm_ = simbridge::Farm::FromEnvironment();
    ASSERT_NE(farm_, nullptr);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove(fs::path(GetBridgeFilePath()), ignored);
  }

  // A first bridge file as a user writes it: the bridge's address and id, not yet paired.
  simbridge::Bridge MakeBridgeWithFirstFile(simbridge::Json spec = simbridge::Json::object()) {
    simbridge::Bridge bridge = farm_->CreateBridge(spec);
    const fs::path file(GetBridgeFilePath());
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << R"({"type":"huestream.HueStreamData","Version":0,"Bridges":[{"type":"huestream.Bridge","Id":")"
        << bridge.id() << R"(","IpAddress":")" << bridge.address() << R"(","ClientKey":""}]})";
    out.close();
    bridge.PressLinkButton(60s);
    return bridge;
  }

  std::unique_ptr<simbridge::Farm> farm_;
};

bool GroupActive(simbridge::Bridge& bridge) {
  const simbridge::Json description = bridge.Describe();
  for (const simbridge::Json& group : description["groups"]) {
    if (group.value("id", "") == "1") return group.value("active", false);
  }
  return false;
}

struct DestroyEnum {
  void operator()(CKv0301Enum* enumerator) const { enumerator->Destroy(1); }
};

TEST_F(HueDevice, TheHostEnumeratesOpensAndDrivesTheLightsOfTheGroup) {
  simbridge::Bridge bridge = MakeBridgeWithFirstFile();
  std::unique_ptr<CKv0301Enum, DestroyEnum> enumerator(new CKv0301Enum());
  ASSERT_EQ(enumerator->Init(KvFeature::DeviceType), S_OK);

  DeviceInfoRecord record{};
  EXPECT_EQ(enumerator->GetDeviceInfo(1, &record), E_FAIL);
  ASSERT_EQ(enumerator->GetDeviceInfo(0, &record), S_OK);
  EXPECT_EQ(record.deviceId, 0x03014718u);
  EXPECT_EQ(record.deviceType, 7u);
  EXPECT_EQ(record.serialNumber, BridgeIdToSerial(bridge.id()));
  EXPECT_EQ(enumerator->GetDeviceInfo(0, &record), E_FAIL);  // only the first report
  KvU32 count = 0;
  EXPECT_EQ(enumerator->GetSupportedDevices(&count)->key, 0x0301u);
  EXPECT_EQ(count, 1u);

  DeviceId id{KvFeature::VendorId, KvFeature::ProductId, {}};
  IKvDeviceControl* opened = nullptr;
  ASSERT_EQ(enumerator->OpenDevice(&id, &opened), S_OK);
  DestroyPtr<IKvDeviceControl> control(opened);

  SerialNoValue serial = MakeValue<SerialNoValue>();
  ASSERT_EQ(control->GetFeatureValue(KvFeature::SerialNo, Header(serial)), S_OK);
  EXPECT_EQ(std::string(serial.text), bridge.id());

  auto region = std::make_unique<RegionInfoValue>(MakeValue<RegionInfoValue>());
  ASSERT_EQ(control->GetFeatureValue(KvFeature::Lighting_RegionInfo, Header(*region)), S_OK);
  for (uint32_t n = 0; n < 4; ++n) {
    region->regionId = KvFeature::FirstLedId + n;
    ASSERT_EQ(control->GetFeatureValue(KvFeature::Lighting_RegionInfo, Header(*region)), S_OK);
    EXPECT_EQ(region->connected, n < 3 ? 1u : 0u) << n;  // three lights in the group
  }

  EffectValue red = MakeValue<EffectValue>();
  red.effect = 6;
  red.colorCount = 1;
  red.colors[0] = 255;
  ASSERT_EQ(control->SetFeatureValue(KvFeature::Lighting_Effect, Header(red)), S_OK);
  EXPECT_TRUE(bridge.WaitForColour(0, 65535, 0, 0, 10s).has_value());

  StateValue off = MakeValue<StateValue>();
  ASSERT_EQ(control->SetFeatureValue(KvFeature::Lighting_State, Header(off)), S_OK);
  EXPECT_TRUE(bridge.WaitForColour(0, 0, 0, 0, 10s).has_value());
  StateValue on = MakeValue<StateValue>();
  on.state = 1;
  ASSERT_EQ(control->SetFeatureValue(KvFeature::Lighting_State, Header(on)), S_OK);
  EXPECT_TRUE(bridge.WaitForColour(0, 65535, 0, 0, 10s).has_value());

  // One colour per light: light n of the group is host cell n.
  auto frame = std::make_unique<CustomFrameValue>(MakeValue<CustomFrameValue>());
  frame->cells[0 * 3 + 2] = 255;  // blue
  frame->cells[1 * 3 + 1] = 255;  // green
  frame->cells[2 * 3 + 0] = 255;  // red
  ASSERT_EQ(control->SetFeatureValue(KvFeature::Lighting_CustomFrame, Header(*frame)), S_OK);
  ASSERT_TRUE(bridge.WaitForColour(2, 0, 65535, 0, 10s).has_value());
  const std::map<uint16_t, simbridge::LightColour> last = bridge.LastColours();
  ASSERT_EQ(last.size(), 3u);
  EXPECT_EQ(last.at(1).blue, 65535);
  EXPECT_EQ(last.at(3).red, 65535);

  BrightnessValue half = MakeValue<BrightnessValue>();
  half.ledId = KvFeature::FirstLedId + 2;
  half.percent = 50;
  ASSERT_EQ(control->SetFeatureValue(KvFeature::Lighting_Brightness, Header(half)), S_OK);
  ASSERT_TRUE(bridge.WaitForColour(3, 32639, 0, 0, 10s).has_value());  // 127 / 255 of full red
  BrightnessValue read = MakeValue<BrightnessValue>();
  read.ledId = KvFeature::FirstLedId + 2;
  ASSERT_EQ(control->GetFeatureValue(KvFeature::Lighting_Brightness, Header(read)), S_OK);
  EXPECT_EQ(read.percent, 50u);

  EXPECT_TRUE(GroupActive(bridge));
  control.reset();
  enumerator.reset();
  EXPECT_FALSE(GroupActive(bridge));  // the group is off once the host has let go of everything
}

TEST_F(HueDevice, ReadingTheBrightnessOfADarkLightLeavesItsFactor) {
  simbridge::Bridge bridge = MakeBridgeWithFirstFile();
  DestroyPtr<CPhilipsHueDevice> device(new CPhilipsHueDevice());
  std::array<uint8_t, 64 * 3> row{};
  ASSERT_EQ(device->SetLumenoFrameRow(0, 0, 0, 0, 63, 64, row.data()), S_OK);  // every light black
  ASSERT_TRUE(bridge.WaitForColour(0, 0, 0, 0, 10s).has_value());
  uint8_t level = 99;
  ASSERT_EQ(device->GetLightBrightness(KvFeature::FirstLedId, &level), S_OK);
  EXPECT_EQ(level, 0);

  row.fill(255);
  ASSERT_EQ(device->SetLumenoFrameRow(0, 0, 0, 0, 63, 64, row.data()), S_OK);
  EXPECT_TRUE(bridge.WaitForColour(1, 65535, 65535, 65535, 10s).has_value());
  ASSERT_EQ(device->GetLightBrightness(KvFeature::FirstLedId, &level), S_OK);
  EXPECT_EQ(level, 255);
}

TEST_F(HueDevice, ALightWhoseIdIsNoNumberIsStillAnLed) {
  simbridge::Json spec;
  spec["lights"] = simbridge::Json::array({{{"id", "1"}}, {{"id", "lamp"}}, {{"id", "3"}}});
  simbridge::Bridge bridge = MakeBridgeWithFirstFile(spec);
  DestroyPtr<CPhilipsHueDevice> device(new CPhilipsHueDevice());
  std::array<uint32_t, 64> ids{};
  uint32_t count = 64;
  ASSERT_EQ(device->GetLedIds(ids.data(), &count), S_OK);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(ids[2], KvFeature::FirstLedId + 2);
  std::array<uint8_t, 3 * 3> row{0, 0, 0, 0, 0, 0, 0, 255, 0};
  ASSERT_EQ(device->SetLumenoFrameRow(0, 0, 0, 0, 2, 3, row.data()), S_OK);
  EXPECT_TRUE(bridge.WaitForColour(3, 0, 65535, 0, 10s).has_value());
}

TEST_F(HueDevice, DisconnectStopsTheStreamAndReconnectStreamsAgain) {
  simbridge::Bridge bridge = MakeBridgeWithFirstFile();
  DestroyPtr<CPhilipsHueDevice> device(new CPhilipsHueDevice());
  ASSERT_NE(device->EnsureConnected(), nullptr);
  EXPECT_TRUE(GroupActive(bridge));
  EXPECT_EQ(device->Disconnect(), S_OK);
  EXPECT_FALSE(GroupActive(bridge));
  ASSERT_EQ(device->Reconnect(), S_OK);
  EXPECT_TRUE(GroupActive(bridge));
  std::array<uint8_t, 3 * 3> row{0, 0, 255, 0, 0, 255, 0, 0, 255};
  ASSERT_EQ(device->SetLumenoFrameRow(0, 0, 0, 0, 2, 3, row.data()), S_OK);
  EXPECT_TRUE(bridge.WaitForColour(0, 0, 0, 65535, 10s).has_value());
}

// Only the first operation connects: after it failed, later ones go on with the same client and reach no
// light, without asking the bridge, until the host asks for a connection again.
TEST_F(HueDevice, AFailedFirstConnectionStandsUntilTheHostConnectsAgain) {
  simbridge::Bridge bridge = MakeBridgeWithFirstFile();
  bridge.PowerOff();
  std::atomic<int> made{0};
  DestroyPtr<CPhilipsHueDevice> device(new CPhilipsHueDevice([&made](std::shared_ptr<huestream::Config> config) {
    ++made;
    return MakeHueClient(std::move(config));
  }));
  std::array<uint8_t, 64 * 3> row{};
  row.fill(255);
  EXPECT_EQ(device->SetLumenoFrameRow(0, 0, 0, 0, 63, 64, row.data()), E_FAIL);

  bridge.PowerOn();
  bridge.PressLinkButton(60s);
  bridge.ClearRequests();
  EXPECT_EQ(device->SetLumenoFrameRow(0, 0, 0, 0, 63, 64, row.data()), S_OK);
  uint8_t level = 0;
  EXPECT_EQ(device->GetLightBrightness(0, &level), E_FAIL);
  EXPECT_TRUE(bridge.Requests().empty());
  EXPECT_FALSE(GroupActive(bridge));

  ASSERT_EQ(device->Reconnect(), S_OK);
  EXPECT_TRUE(GroupActive(bridge));
  ASSERT_EQ(device->SetLumenoFrameRow(0, 0, 0, 0, 63, 64, row.data()), S_OK);
  EXPECT_TRUE(bridge.WaitForColour(0, 65535, 65535, 65535, 10s).has_value());
  EXPECT_EQ(made, 1);
}

// DeviceConfig_Param5 = 1 while the first connection runs on another host thread waits for it and answers
// how it ended.
TEST_F(HueDevice, AReconnectDuringAFailingFirstConnectionReportsTheFailure) {
  simbridge::Bridge bridge = MakeBridgeWithFirstFile();
  bridge.PowerOff();
  std::promise<void> making;
  std::atomic<bool> reconnecting{false};
  DestroyPtr<CPhilipsHueDevice> device(new CPhilipsHueDevice([&](std::shared_ptr<huestream::Config> config) {
    making.set_value();
    // The first connection goes on only once the other thread has asked for one.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!reconnecting && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(200ms);
    return MakeHueClient(std::move(config));
  }));
  std::atomic<KvResult> first{S_OK};
  std::thread host([&] {
    std::array<uint8_t, 3> row{255, 0, 0};
    first = device->SetLumenoFrameRow(0, 0, 0, 0, 0, 1, row.data());
  });
  making.get_future().wait();
  reconnecting = true;
  EXPECT_EQ(device->Reconnect(), E_FAIL);
  host.join();
  EXPECT_EQ(first, E_FAIL);
}

TEST_F(HueDevice, HostThreadsCallingAtOnceShareOneClient) {
  simbridge::Bridge bridge = MakeBridgeWithFirstFile();
  std::atomic<int> made{0};
  DestroyPtr<CPhilipsHueDevice> device(new CPhilipsHueDevice([&made](std::shared_ptr<huestream::Config> config) {
    ++made;
    return MakeHueClient(std::move(config));
  }));
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      std::array<uint8_t, 64 * 3> row{};
      row.fill(static_cast<uint8_t>(t * 30));
      for (int i = 0; i < 20; ++i) {
        if (device->SetLumenoFrameRow(0, 0, 0, 0, 63, 64, row.data()) < 0) ++failures;
        uint8_t level = 0;
        if (device->GetLightBrightness(0, &level) < 0) ++failures;
        std::array<uint32_t, 64> ids{};
        uint32_t count = 64;
        if (device->GetLedIds(ids.data(), &count) < 0 || count != 3) ++failures;
        if (device->SetLightBrightness(KvFeature::FirstLedId + (i % 3), 200) < 0) ++failures;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(made, 1);
  EXPECT_EQ(failures, 0);
}

}  // namespace
