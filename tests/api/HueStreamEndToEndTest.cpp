// The whole client against the simulated bridge: from a bridge file to frames at the bridge.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "client/api/HueStream.h"
#include "client/stream/ManualEffect.h"
#include "discovery/methods/BridgeDiscoveryConst.h"
#include "discovery/methods/BridgeDiscoverySettings.h"
#include "support/ProcessServices.h"
#include "tests/discovery/DiscoveryStandIns.h"
#include "tests/simbridge/SimBridgeClient.h"

namespace huestream {
namespace {

using namespace std::chrono_literals;

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    farm_ = simbridge::Farm::FromEnvironment();
    ASSERT_NE(farm_, nullptr) << "no simulated bridge farm (KVHUE_SIMBRIDGE)";
    folder_ = std::filesystem::temp_directory_path() /
              ("kvhue-e2e-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  std::string BridgeFile() const { return (folder_ / "bridge.json").string(); }

  // A first bridge file as a user writes it: plain JSON naming only the address and the id.
  void WriteFirstFile(const simbridge::Bridge& bridge) {
    std::ofstream out(BridgeFile(), std::ios::binary);
    out << R"({"type":"huestream.HueStreamData","Version":0,"Bridges":[{"type":"huestream.Bridge","Id":")"
        << bridge.id() << R"(","IpAddress":")" << bridge.address() << R"(","ClientKey":""}]})";
  }

  // A bridge file that names `user` with `clientKey` as paired before.
  void WritePairedFile(const simbridge::Bridge& bridge, const simbridge::PairedUser& user,
                       const std::string& clientKey) {
    std::ofstream out(BridgeFile(), std::ios::binary);
    out << R"({"type":"huestream.HueStreamData","Version":0,"Bridges":[{"type":"huestream.Bridge","Id":")"
        << bridge.id() << R"(","IpAddress":")" << bridge.address()
        << R"(","ModelId":"BSB002","Apiversion":"1.24.0","IsValidIp":true,"IsAuthorized":true,"User":")"
        << user.userName << R"(","ClientKey":")" << clientKey << R"("}]})";
  }

  std::shared_ptr<HueStream> MakeClient(int32_t streamingMode = 0) {
    auto config = std::make_shared<Config>("KvHueTest", "PC", "", "en", "US");
    config->GetAppSettings()->SetBridgeFileName(BridgeFile());
    config->SetStreamingMode(streamingMode);
    return std::make_shared<HueStream>(config);
  }

  // A client that paired through the link button, starting from a first file, and streams.
  std::shared_ptr<HueStream> PairedStreamingClient(simbridge::Bridge& bridge, int32_t streamingMode = 0) {
    WriteFirstFile(bridge);
    bridge.PressLinkButton(30s);
    auto client = MakeClient(streamingMode);
    client->ConnectBridgeBackground();
    return client;
  }

  // Sets every light of the group to one colour through a manual effect.
  static void SetAll(HueStream& client, double r, double g, double b) {
    client.LockMixer();
    auto effect = std::dynamic_pointer_cast<ManualEffect>(client.GetEffectByName("test"));
    if (!effect) {
      effect = std::make_shared<ManualEffect>("test", 0);
      effect->Enable();
      client.AddEffect(effect);
    }
    for (const auto& light : *client.GetActiveBridge()->GetSelectedGroup()->GetLights()) {
      effect->SetColor(light->GetId(), Color(r, g, b));
    }
    client.UnlockMixer();
  }

  std::unique_ptr<simbridge::Farm> farm_;
  std::filesystem::path folder_;
};

TEST_F(EndToEnd, AFirstFileLeadsThroughTheButtonToStreamingAndASecondClientStreamsWithoutPairing) {
  auto bridge = farm_->CreateBridge();
  WriteFirstFile(bridge);
  bridge.PressLinkButton(30s);

  {
    auto client = MakeClient();
    client->ConnectBridgeBackground();
    ASSERT_EQ(client->GetConnectResult(), ConnectResult::Streaming);
    ASSERT_EQ(client->GetActiveBridgeStatus(), BridgeStatus::Streaming);
    SetAll(*client, 1.0, 0.0, 0.5);
    EXPECT_TRUE(bridge.WaitForColour(0, 65535, 0, 32767, 5s).has_value());
    client->ShutDown();
  }
  bridge.ReleaseLinkButton();

  // The pairing was saved; the next client needs no button.
  auto client = MakeClient();
  client->ConnectBridgeBackground();
  ASSERT_EQ(client->GetConnectResult(), ConnectResult::Streaming);
  SetAll(*client, 0.0, 1.0, 0.0);
  const auto frame = bridge.WaitForColour(0, 0, 65535, 0, 5s);
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(frame->transport, "dtls");
  client->ShutDown();
  // Shutting down switched streaming off at the bridge.
  const auto described = bridge.Describe();
  for (const auto& group : described["groups"]) {
    EXPECT_FALSE(group.value("active", false));
  }
}

TEST_F(EndToEnd, StreamsOverPlainUdpInStreamingModeOne) {
  auto bridge = farm_->CreateBridge();
  auto client = PairedStreamingClient(bridge, /*streamingMode=*/1);
  ASSERT_EQ(client->GetConnectResult(), ConnectResult::Streaming);
  // Byte n of a host colour is n x 257 at the bridge.
  SetAll(*client, 51 / 255.0, 102 / 255.0, 204 / 255.0);
  const auto frame = bridge.WaitForColour(0, 51 * 257, 102 * 257, 204 * 257, 5s);
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(frame->transport, "udp");
  client->ShutDown();
}

// Throws from its render while `failing` is set, and lies transparent over the layers below otherwise.
class FailingEffect : public ManualEffect {
 public:
  FailingEffect() : ManualEffect("failing", 1) { Enable(); }
  void Render() override {
    ++renders;
    if (failing) throw std::runtime_error("the application's effect failed");
  }
  std::atomic<bool> failing{true};
  std::atomic<int> renders{0};
};

TEST_F(EndToEnd, AnEffectThatThrowsLeavesTheStreamRunningAndTheMixerFree) {
  auto bridge = farm_->CreateBridge();
  auto client = PairedStreamingClient(bridge);
  ASSERT_EQ(client->GetConnectResult(), ConnectResult::Streaming);
  auto effect = std::make_shared<FailingEffect>();
  client->LockMixer();
  client->AddEffect(effect);
  client->UnlockMixer();
  // The render thread meets it in a few frames.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (effect->renders < 10 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  EXPECT_GE(effect->renders, 10);

  effect->failing = false;
  SetAll(*client, 0.0, 0.0, 1.0);
  EXPECT_TRUE(bridge.WaitForColour(0, 0, 0, 65535, 5s).has_value());
  effect->failing = true;
  EXPECT_NO_THROW(client->RenderSingleFrame());  // on the application's thread
  client->StopStream();
  client->ShutDown();
}

TEST_F(EndToEnd, ABridgeThatGoesSilentIsReportedDisconnected) {
  auto bridge = farm_->CreateBridge();
  WriteFirstFile(bridge);
  bridge.PressLinkButton(30s);
  auto client = MakeClient();
  std::mutex mutex;
  std::vector<int> ids;
  client->RegisterFeedbackCallback([&](const FeedbackMessage& message) {
    std::lock_guard<std::mutex> lock(mutex);
    ids.push_back(message.GetId());
  });
  client->ConnectBridgeBackground();
  ASSERT_EQ(client->GetConnectResult(), ConnectResult::Streaming);
  {
    std::lock_guard<std::mutex> lock(mutex);
    ids.clear();
  }
  bridge.SetFault("silent");
  // The monitor looks every 5 s while streaming; a request to a silent bridge ends at the 30 s
  // receive time-out.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  bool seen = false;
  while (!seen && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(100ms);
    std::lock_guard<std::mutex> lock(mutex);
    auto streamingLost = std::find(ids.begin(), ids.end(), FeedbackMessage::ID_STREAMING_DISCONNECTED);
    seen = streamingLost != ids.end() &&
           std::find(streamingLost, ids.end(), FeedbackMessage::ID_BRIDGE_DISCONNECTED) != ids.end();
  }
  EXPECT_TRUE(seen) << "no 41 followed by 39";
  client->ShutDown();
}

TEST_F(EndToEnd, APairedBridgeThatMovedIsFoundAgainByItsId) {
  auto bridge = farm_->CreateBridge();
  {
    auto client = PairedStreamingClient(bridge);
    ASSERT_EQ(client->GetConnectResult(), ConnectResult::Streaming);
    client->ShutDown();
  }
  bridge.ReleaseLinkButton();

  // The bridge now answers elsewhere; the discovery web service (a stand-in here) names it.
  const std::string oldAddress = bridge.address();
  std::string newAddress = oldAddress.substr(0, oldAddress.rfind('.')) + ".250";
  bridge.MoveTo(newAddress);
  kvtest::HttpStandIn service("127.0.0.1", 0, [&](const std::string&) {
    return kvtest::StandInReply{200,
                                R"([{"id":")" + bridge.id() + R"(","internalipaddress":")" + newAddress + R"("}])"};
  });
  discovery::set_discovery_portal_url("http://127.0.0.1:" + std::to_string(service.port()));

  auto client = MakeClient();
  client->ConnectBridgeBackground();
  EXPECT_EQ(client->GetConnectResult(), ConnectResult::Streaming);
  EXPECT_EQ(client->GetActiveBridge()->GetIpAddress(), newAddress);
  EXPECT_FALSE(service.targets().empty());
  client->ShutDown();
  discovery::set_discovery_portal_url(std::string(discovery::kDefaultDiscoveryServiceUrl));
}

TEST_F(EndToEnd, EveryByteArrivesAsItsSixteenBitValueOverDtls) {
  auto bridge = farm_->CreateBridge();
  auto client = PairedStreamingClient(bridge);
  ASSERT_EQ(client->GetConnectResult(), ConnectResult::Streaming);
  for (int n : {0, 1, 2, 127, 128, 143, 200, 254, 255}) {
    SCOPED_TRACE(n);
    SetAll(*client, n / 255.0, (255 - n) / 255.0, n / 255.0);
    const uint16_t value = static_cast<uint16_t>(n * 257);
    const uint16_t inverse = static_cast<uint16_t>((255 - n) * 257);
    EXPECT_TRUE(bridge.WaitForColour(0, value, inverse, value, 5s).has_value());
  }
  client->ShutDown();
}

TEST_F(EndToEnd, APinnedBridgeWhoseCertificateChangedReceivesNoRequest) {
  auto bridge = farm_->CreateBridge();
  {
    auto client = PairedStreamingClient(bridge);
    ASSERT_EQ(client->GetConnectResult(), ConnectResult::Streaming);
    ASSERT_TRUE(client->GetActiveBridge()->GetIsUsingSsl());
    ASSERT_FALSE(client->GetActiveBridge()->GetCertificate().empty()) << "nothing was pinned";
    client->ShutDown();
  }
  bridge.ReleaseLinkButton();
  bridge.SetFault("certificate_changed");
  bridge.ClearRequests();

  auto client = MakeClient();
  client->ConnectBridgeBackground();
  EXPECT_NE(client->GetConnectResult(), ConnectResult::Streaming);
  for (const auto& request : bridge.Requests()) {
    EXPECT_NE(request.scheme, "https") << "a request reached a bridge with another certificate: " << request.path;
  }
  client->ShutDown();
  // The pairing is still stored.
  auto check = MakeClient();
  check->LoadBridgeInfo();
  EXPECT_TRUE(check->GetActiveBridge()->IsValid());
  check->ShutDown();
}

TEST_F(EndToEnd, AWrongClientKeyFailsFiveTimesThenTheGroupIsOffAgain) {
  auto bridge = farm_->CreateBridge();
  const simbridge::PairedUser user = simbridge::MakePairedUser();
  bridge.AddUser(user);
  // A file that pairs the right user with another key: REST works, the handshake cannot.
  WritePairedFile(bridge, user, "FFEEDDCCBBAA99887766554433221100");
  auto client = MakeClient();
  client->ConnectBridgeBackground();
  // The stream could not start; the bridge itself is ready, so that is what the result says.
  EXPECT_EQ(client->GetConnectResult(), ConnectResult::ReadyToStart);
  const auto status = bridge.StreamStatus();
  EXPECT_EQ(status.value("frames_accepted", 0), 0);
  const auto described = bridge.Describe();
  for (const auto& group : described["groups"]) {
    EXPECT_FALSE(group.value("active", false)) << "the group was left streaming";
  }
  client->ShutDown();
}

// A shut-down from another thread while the stream's handshakes meet a streaming port that answers nothing
// waits for the attempt under way at most (each ends within about 12 s), not for all five, and leaves the group
// off.
TEST_F(EndToEnd, AShutDownDuringTheHandshakeAttemptsWaitsForTheOneUnderWayAtMost) {
  auto bridge = farm_->CreateBridge();
  const simbridge::PairedUser user = simbridge::MakePairedUser();
  bridge.AddUser(user);
  WritePairedFile(bridge, user, user.clientKey);
  bridge.SetFault("stream_port_dead");
  auto client = MakeClient();
  client->ConnectBridgeBackgroundAsync();
  bool activated = false;
  for (const auto end = std::chrono::steady_clock::now() + 10s; !activated && std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(50ms)) {
    for (const simbridge::LoggedRequest& request : bridge.Requests()) {
      activated |= request.body.find(R"("active":true)") != std::string::npos;
    }
  }
  ASSERT_TRUE(activated) << "the connection never asked for streaming";
  std::this_thread::sleep_for(1s);  // into the first handshake

  const auto start = std::chrono::steady_clock::now();
  client->ShutDown();
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("the shut-down during the handshake attempts took %.1f s\n", took);
  EXPECT_LT(took, 20.0);
  const auto described = bridge.Describe();
  for (const auto& group : described["groups"]) {
    EXPECT_FALSE(group.value("active", false)) << "the group was left streaming";
  }
}

// The application's threads read the client while the procedure changes bridges and frames go
// out from two threads; the sanitizers judge it.
TEST_F(EndToEnd, HostThreadsReadTheClientWhileItSelectsStopsAndStarts) {
  auto bridge = farm_->CreateBridge(
      {{"groups", simbridge::Json::array({{{"id", "1"}, {"type", "Entertainment"}, {"lights", {"1", "2"}}},
                                          {{"id", "5"}, {"type", "Entertainment"}, {"lights", {"2", "3"}}}})}});
  WriteFirstFile(bridge);
  bridge.PressLinkButton(30s);
  auto client = MakeClient();
  client->ConnectBridgeBackground();
  client->SelectGroup("1");
  ASSERT_EQ(client->GetConnectResult(), ConnectResult::Streaming);

  std::atomic<bool> done{false};
  std::vector<std::thread> readers;
  for (int i = 0; i < 3; ++i) {
    readers.emplace_back([&] {
      while (!done) {
        auto active = client->GetActiveBridge();
        (void)client->GetActiveBridgeStatus();
        (void)client->IsBridgeStreaming();
        if (auto groups = client->GetGroups()) {
          for (const auto& group : *groups) (void)group->GetId().size();
        }
        (void)client->GetBridgeList()->size();
        client->RenderSingleFrame();
      }
    });
  }
  for (int round = 0; round < 3; ++round) {
    client->SelectGroup(round % 2 == 0 ? "5" : "1");
    client->StopStream();
    client->StartStream();
  }
  done = true;
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(client->GetConnectResult(), ConnectResult::Streaming);
  client->ShutDown();
}

// Abort and shut-down at any moment of a connection: nothing crashes, hangs or is left running.
TEST_F(EndToEnd, AbortAndShutDownAtRandomMomentsLeaveNothingRunning) {
  auto bridge = farm_->CreateBridge();
  WriteFirstFile(bridge);
  bridge.PressLinkButton(60s);
  std::mt19937 random(20261230);
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    auto client = MakeClient();
    client->ConnectBridgeBackgroundAsync();
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 400));
    if (round % 3 == 0) {
      client->Abort();
    }
    if (round % 3 != 2) {
      client->ShutDown();  // the third case: released without ShutDown
    }
    client.reset();
  }
  EXPECT_TRUE(support::wait_for_process_services_idle(5s)) << "a thread of the client is still running";
  EXPECT_EQ(support::process_service_use_count(), 0);
}

}  // namespace
}  // namespace huestream
