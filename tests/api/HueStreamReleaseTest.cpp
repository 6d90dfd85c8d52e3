// Releasing a client, as the Hue device does (no feedback callback, StopStream, ShutDown), while the
// bridge at its address answers every GET at once but sends the reply to one other request at two bytes a
// second behind a large length: the release waits for no such peer beyond the connect time-out.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "client/api/HueStream.h"
#include "client/storage/BridgeFileStorageAccessor.h"
#include "tests/http/TestHttpServer.h"

namespace huestream {
namespace {

using namespace std::chrono_literals;
using kvtest::RecordedRequest;
using kvtest::Reply;
using kvtest::TestHttpServer;
using Clock = std::chrono::steady_clock;

constexpr const char* kBridgeId = "001788FFFE100491";
constexpr const char* kUser = "user1";
constexpr const char* kClientKey = "0123456789ABCDEF0123456789ABCDEF";
constexpr const char* kGroup = "2";

// The request whose reply drips.
enum class Drips { PushLink, Activation, Deactivation, WholeRead };

// A plain-HTTP bridge with one entertainment group of two lights; the group streams for our user once
// activated.
class DrippingBridge {
 public:
  explicit DrippingBridge(Drips drips)
      : drips_(drips), server_(std::make_unique<TestHttpServer>([this](const RecordedRequest& r) { return On(r); })) {}

  std::string port() const { return std::to_string(server_->port()); }
  // True once the request whose reply drips has arrived, within `timeout`.
  bool WaitForDrip(std::chrono::seconds timeout) const {
    for (const auto end = Clock::now() + timeout; Clock::now() < end; std::this_thread::sleep_for(20ms)) {
      if (dripping_) return true;
    }
    return false;
  }
  bool dripping() const { return dripping_; }
  // Closes every connection: a request still waiting for its reply fails.
  void GoAway() { server_.reset(); }

 private:
  Reply On(const RecordedRequest& request) {
    Reply reply;
    const bool activation = request.body.find("\"active\":true") != std::string::npos;
    const bool push = request.method == "POST";
    const bool put = request.method == "PUT";
    const bool wholeRead = request.method == "GET" && request.target.rfind(std::string("/api/") + kUser, 0) == 0;
    if ((push && drips_ == Drips::PushLink) || (put && activation && drips_ == Drips::Activation) ||
        (put && !activation && drips_ == Drips::Deactivation) || (wholeRead && drips_ == Drips::WholeRead)) {
      dripping_ = true;
      reply.behaviour = Reply::Behaviour::Drip;
      reply.dripInterval = 500ms;
      reply.body = std::string(1000, ' ');
      return reply;
    }
    if (push) {
      reply.body = nlohmann::json::array({{{"success", {{"username", kUser}, {"clientkey", kClientKey}}}}}).dump();
    } else if (put) {
      streaming_ = activation;
      reply.body =
          nlohmann::json::array({{{"success", {{std::string("/groups/") + kGroup + "/stream/active", activation}}}}})
              .dump();
    } else if (request.target.rfind("/api/config", 0) == 0) {
      reply.body = SmallConfig().dump();
    } else {
      reply.body = FullConfig().dump();
    }
    return reply;
  }

  static nlohmann::json SmallConfig() {
    return {{"name", "Bridge"}, {"modelid", "BSB002"}, {"apiversion", "1.22.0"}, {"bridgeid", kBridgeId}};
  }

  nlohmann::json FullConfig() const {
    using nlohmann::json;
    const bool streaming = streaming_;
    json light = {{"name", "Lamp"}, {"modelid", "LCT015"}, {"state", {{"on", true}, {"bri", 200}}}};
    return {{"config",
             {{"name", "Bridge"},
              {"modelid", "BSB002"},
              {"apiversion", "1.22.0"},
              {"bridgeid", kBridgeId},
              {"whitelist", {{kUser, {{"name", "app#PC"}}}}}}},
            {"lights", {{"1", light}, {"2", light}}},
            {"groups",
             {{kGroup,
               {{"name", "TV area"},
                {"type", "Entertainment"},
                {"class", "TV"},
                {"lights", {"1", "2"}},
                {"locations", {{"1", {0.5, 0.25, 0.0}}, {"2", {-0.5, 0.5, 0.0}}}},
                {"stream", {{"active", streaming}, {"owner", streaming ? json(kUser) : json(nullptr)}}},
                {"state", {{"any_on", true}}}}}}},
            {"scenes", json::object()},
            {"capabilities", {{"streaming", {{"available", streaming ? 0 : 1}, {"total", 1}}}}}};
  }

  const Drips drips_;
  std::atomic<bool> dripping_{false};
  std::atomic<bool> streaming_{false};
  std::unique_ptr<TestHttpServer> server_;
};

class Release : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("kvhue-release-" + std::to_string(Clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // A plain bridge file naming the bridge at the peer's port; paired or not.
  void WriteBridgeFile(const DrippingBridge& bridge, bool paired) {
    nlohmann::json stored = {
        {"type", "huestream.Bridge"}, {"Id", kBridgeId},        {"IpAddress", "127.0.0.1"}, {"TcpPort", bridge.port()},
        {"ModelId", "BSB002"},        {"Apiversion", "1.22.0"}, {"ClientKey", ""}};
    if (paired) {
      stored["User"] = kUser;
      stored["ClientKey"] = kClientKey;
      stored["IsAuthorized"] = true;
      stored["SelectedGroup"] = kGroup;
    }
    std::ofstream out(folder_ / "bridge.json", std::ios::binary);
    out << nlohmann::json{{"type", "huestream.HueStreamData"}, {"Version", 0}, {"Bridges", {stored}}}.dump();
  }

  // Streams over plain UDP, which needs no handshake at the peer.
  std::shared_ptr<HueStream> MakeClient() {
    auto config = std::make_shared<Config>("app", "PC", "", "en", "US");
    config->GetAppSettings()->SetBridgeFileName((folder_ / "bridge.json").string());
    config->SetStreamingMode(1);
    return std::make_shared<HueStream>(config);
  }

  // Releases the client as the Hue device does, on a thread of its own, and gives the seconds it took. A
  // release still running after `bound` is freed by taking the peer away, so that the test ends.
  static double ReleaseTook(HueStream& client, DrippingBridge& bridge, std::chrono::seconds bound) {
    const auto start = Clock::now();
    auto released = std::async(std::launch::async, [&client] {
      client.RegisterFeedbackCallback(nullptr);
      client.StopStream();
      client.ShutDown();
    });
    if (released.wait_for(bound) != std::future_status::ready) bridge.GoAway();
    released.wait();
    return std::chrono::duration<double>(Clock::now() - start).count();
  }

  std::filesystem::path folder_;
};

// The two ways in which a release meets a reply that drips: while the connection procedure waits for the
// push-link or the activation answer, and when the release switches streaming off itself.
TEST_F(Release, WaitsForNoDrippingPeerBeyondTheConnectTimeOut) {
  struct Case {
    const char* name;
    Drips drips;
    bool paired;
  };
  constexpr Case kCases[] = {
      {"push-link answer, while connecting", Drips::PushLink, false},
      {"activation answer, while connecting", Drips::Activation, true},
      {"deactivation answer, after streaming", Drips::Deactivation, true},
  };
  constexpr auto kBound = 20s;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    DrippingBridge bridge(c.drips);
    WriteBridgeFile(bridge, c.paired);
    auto client = MakeClient();
    if (c.drips == Drips::Deactivation) {
      client->ConnectBridgeBackground();
      ASSERT_EQ(client->GetConnectResult(), ConnectResult::Streaming);
    } else {
      client->ConnectBridgeBackgroundAsync();
      ASSERT_TRUE(bridge.WaitForDrip(10s));
    }
    const double took = ReleaseTook(*client, bridge, kBound);
    EXPECT_TRUE(bridge.dripping());
    EXPECT_LT(took, std::chrono::duration<double>(kBound).count());
  }
}

// The bridge pairs at once, and the release comes while the connection reads the bridge it has just paired
// with: the user and client key that the bridge made for it are in the bridge file afterwards, so that the
// next start needs no link button.
TEST_F(Release, RightAfterPairingLeavesTheUserAndKeyInTheBridgeFile) {
  DrippingBridge bridge(Drips::WholeRead);
  WriteBridgeFile(bridge, false);
  auto client = MakeClient();
  client->ConnectBridgeBackgroundAsync();
  ASSERT_TRUE(bridge.WaitForDrip(10s)) << "the connection did not pair and read the bridge";
  ReleaseTook(*client, bridge, 20s);

  auto config = client->GetConfig();
  std::shared_ptr<HueStreamData> stored;
  BridgeFileStorageAccessor((folder_ / "bridge.json").string(), config->GetAppSettings(), config->GetBridgeSettings())
      .Load([&stored](OperationResult, std::shared_ptr<HueStreamData> data) { stored = std::move(data); });
  ASSERT_NE(stored, nullptr);
  const auto active = stored->GetActiveBridge();
  EXPECT_EQ(active->GetId(), kBridgeId);
  EXPECT_EQ(active->GetUser(), kUser);
  EXPECT_EQ(active->GetClientKey(), kClientKey);
}

}  // namespace
}  // namespace huestream
