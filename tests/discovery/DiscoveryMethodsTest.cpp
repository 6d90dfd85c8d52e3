// The methods against local stand-ins in the private network: the web service, bridges on
// this host (port 80 of the link address and of loopback), SSDP answerers, and the 252
// silent addresses of the link's subnet.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "discovery/methods/BridgeDiscovery.h"
#include "discovery/methods/BridgeDiscoverySettings.h"
#include "discovery/methods/BridgeDiscoveryUpnpTask.h"
#include "support/Job.h"
#include "support/NetworkDelegate.h"
#include "support/ProcessServices.h"
#include "support/SocketUdpDelegator.h"
#include "support/http/HttpTransport.h"
#include "tests/common/TestEnvironment.h"
#include "tests/discovery/DiscoveryStandIns.h"
#include "tests/discovery/DiscoveryTestSupport.h"

namespace discovery {
namespace {

using namespace std::chrono_literals;
using kvtest::BridgeConfigBody;
using kvtest::HttpStandIn;
using kvtest::SearchRecorder;
using kvtest::SsdpAnswerer;
using kvtest::StandInReply;

constexpr const char* kLinkBridgeId = "001788FFFE10AA01";
constexpr const char* kLoopbackBridgeId = "001788FFFE7F0001";

HttpStandIn::Handler BridgeHandler(std::string id) {
  return [id](const std::string& target) {
    if (target == "/api/nouser/config") return StandInReply{200, BridgeConfigBody(id)};
    return StandInReply{404, "[]"};
  };
}

class DiscoveryMethodsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    self_ = kvtest::SelfAddress();
    ASSERT_FALSE(self_.empty()) << "needs the private network's link";
    set_bridge_discovery_event_callback(recorder_.event_callback());
  }
  void TearDown() override {
    set_bridge_discovery_event_callback(nullptr);
    set_discovery_portal_url("");
  }

  std::string self_;
  SearchRecorder recorder_;
};

TEST_F(DiscoveryMethodsTest, FindsTheBridgeThatTheWebServiceNamesAndAsksNothingElse) {
  HttpStandIn bridge("127.0.0.1", 0, BridgeHandler(kLoopbackBridgeId));
  HttpStandIn silent_peer("127.0.0.1", 0, [](const std::string&) { return StandInReply{200, "{}"}; });
  const std::string b = std::to_string(bridge.port());
  const std::string list = R"([{"id":"x","internalipaddress":"127.0.0.1:)" + b + R"("},)" +
                           R"({"internalipaddress":"127.0.0.1:)" + std::to_string(silent_peer.port()) + R"("},)" +
                           R"({"id":"no address"},)" + R"({"internalipaddress":"127.0.0.1:)" + b +
                           R"(/api/other?x="},)" + R"({"internalipaddress":"user:pw@127.0.0.1:)" + b + R"("},)" +
                           R"({"internalipaddress":"localhost:)" + b + R"("},)" +
                           R"({"internalipaddress":"127.0.0.1:)" + b + R"(@evil"}])";
  HttpStandIn service("127.0.0.1", 0, [&](const std::string&) { return StandInReply{200, list}; });
  set_discovery_portal_url("http://127.0.0.1:" + std::to_string(service.port()));

  auto front = std::make_shared<BridgeDiscovery>();
  front->search(IBridgeDiscovery::NUPNP, recorder_.callback());
  ASSERT_TRUE(recorder_.wait_for_outcomes(1));
  const auto outcome = recorder_.outcomes()[0];
  EXPECT_EQ(outcome.code, IBridgeDiscovery::SUCCESS);
  ASSERT_EQ(outcome.ips, std::vector<std::string>{"127.0.0.1:" + b});
  EXPECT_EQ(outcome.models, std::vector<std::string>{"BSB002"});
  // Only the two well-formed addresses were asked, each once, at the check path.
  EXPECT_EQ(bridge.targets(), std::vector<std::string>{"/api/nouser/config"});
  EXPECT_EQ(silent_peer.targets(), std::vector<std::string>{"/api/nouser/config"});
  EXPECT_EQ(service.targets(), std::vector<std::string>{"/"});
  ASSERT_TRUE(recorder_.wait_for_event("discovery finished"));
  const auto discovered = recorder_.discovered();
  ASSERT_EQ(discovered.size(), 1u);
  EXPECT_EQ(discovered[0][0], "nupnp");
  EXPECT_EQ(discovered[0][1], "127.0.0.1:" + b);
  // Learned when the service answered: well before the check's own time-outs.
  EXPECT_LT(std::stoll(discovered[0][2]), 2000);
}

TEST_F(DiscoveryMethodsTest, ReportsNoBridgeWhenTheWebServiceIsUnreachable) {
  uint16_t dead_port = 0;
  {
    HttpStandIn gone("127.0.0.1", 0, BridgeHandler(kLoopbackBridgeId));
    dead_port = gone.port();
  }
  set_discovery_portal_url("http://127.0.0.1:" + std::to_string(dead_port));
  auto front = std::make_shared<BridgeDiscovery>();
  front->search(IBridgeDiscovery::NUPNP, recorder_.callback());
  ASSERT_TRUE(recorder_.wait_for_outcomes(1));
  EXPECT_EQ(recorder_.outcomes()[0].code, IBridgeDiscovery::SUCCESS);
  EXPECT_TRUE(recorder_.outcomes()[0].ips.empty());
}

// 253 addresses of the link's subnet either refuse or never answer; one is a bridge.
TEST_F(DiscoveryMethodsTest, ScanFindsTheOnlyBridgeOfASilentSubnetInAboutOneConnectTimeOut) {
  HttpStandIn bridge(self_, 80, BridgeHandler(kLinkBridgeId));
  auto front = std::make_shared<BridgeDiscovery>();
  const auto begin = std::chrono::steady_clock::now();
  front->search(IBridgeDiscovery::IPSCAN, recorder_.callback());
  ASSERT_TRUE(recorder_.wait_for_outcomes(1, 60s));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  std::printf("scan of 254 addresses took %.2f s\n", seconds);
  EXPECT_EQ(recorder_.outcomes()[0].code, IBridgeDiscovery::SUCCESS);
  EXPECT_EQ(recorder_.outcomes()[0].ips, std::vector<std::string>{self_});
  EXPECT_GE(seconds, 1.5);  // the silent ones were waited for, once
  EXPECT_LT(seconds, 6.0);  // and side by side: one after another would take 500 s
  // The pass-through pre-check records no time: the bridge is reported with duration 0.
  ASSERT_TRUE(recorder_.wait_for_event("discovery finished"));
  EXPECT_EQ(recorder_.discovered(), (std::vector<std::vector<std::string>>{{"ipscan", self_, "0"}}));
}

std::string DeeplyNested(size_t depth) {
  return R"({"bridgeid": )" + std::string(depth, '[') + std::string(depth, ']') + "}";
}

// A bridge's configuration reply padded to exactly `size` bytes.
std::string PaddedConfig(const std::string& bridge_id, size_t size) {
  const std::string head = R"({"bridgeid":")" + bridge_id + R"(","padding":")";
  const std::string tail = R"("})";
  return head + std::string(size - head.size() - tail.size(), ' ') + tail;
}

// Whatever answers at a scanned address: a reply nested 100,000 deep is no bridge.
TEST_F(DiscoveryMethodsTest, ScanFindsNoBridgeWhereADeviceAnswersWithAReplyNestedDeep) {
  HttpStandIn device(self_, 80, [](const std::string&) { return StandInReply{200, DeeplyNested(100000)}; });
  auto front = std::make_shared<BridgeDiscovery>();
  front->search(IBridgeDiscovery::IPSCAN, recorder_.callback());
  ASSERT_TRUE(recorder_.wait_for_outcomes(1, 60s));
  EXPECT_EQ(recorder_.outcomes()[0].code, IBridgeDiscovery::SUCCESS);
  EXPECT_TRUE(recorder_.outcomes()[0].ips.empty());
  EXPECT_EQ(device.targets(), std::vector<std::string>{"/api/nouser/config"});
}

// Of the addresses that the web service names, only a successful reply that names a bridge id as
// text, within 64 KiB, is a bridge, also when it comes in chunks without a length ahead; a longer
// list from the service names nobody.
TEST_F(DiscoveryMethodsTest, WebServiceCandidatesAreBridgesOnlyWithAnIdAsTextWithinTheReplyCap) {
  constexpr size_t kCap = 64 * 1024;
  struct Device {
    std::string reply;
    bool bridge;
    bool chunked = false;
    int status = 200;
  };
  const Device kDevices[] = {
      {PaddedConfig("001788FFFE000001", kCap), true},
      {PaddedConfig("001788FFFE000002", kCap + 1), false},
      {PaddedConfig("001788FFFE000003", kCap), true, true},
      {PaddedConfig("001788FFFE000004", kCap + 1), false, true},
      {DeeplyNested(100000), false},
      {R"({"bridgeid":null,"modelid":"BSB002"})", false},
      {R"({"bridgeid":1788,"modelid":"BSB002"})", false},
      // A device that refuses the check is no bridge, whatever id its reply names.
      {R"({"bridgeid":"001788FFFE000005","modelid":"BSB002"})", false, false, 404},
      {R"({"bridgeid":"001788FFFE000006","modelid":"BSB002"})", false, false, 500},
      {R"({"bridgeid":"001788FFFE000007","modelid":"BSB002"})", true, false, 203},
  };
  std::vector<std::unique_ptr<HttpStandIn>> devices;
  std::string list = "[";
  for (const Device& d : kDevices) {
    devices.push_back(std::make_unique<HttpStandIn>("127.0.0.1", 0, [d](const std::string&) {
      return StandInReply{d.status, d.reply, d.chunked};
    }));
    list += std::string(list.size() > 1 ? "," : "") + R"({"internalipaddress":"127.0.0.1:)" +
            std::to_string(devices.back()->port()) + R"("})";
  }
  list += "]";
  std::mutex mutex;
  std::string served = list;
  bool servedChunked = false;
  HttpStandIn service("127.0.0.1", 0, [&](const std::string&) {
    std::lock_guard lock(mutex);
    return StandInReply{200, served, servedChunked};
  });
  set_discovery_portal_url("http://127.0.0.1:" + std::to_string(service.port()));

  auto front = std::make_shared<BridgeDiscovery>();
  front->search(IBridgeDiscovery::NUPNP, recorder_.callback());
  ASSERT_TRUE(recorder_.wait_for_outcomes(1));
  std::vector<std::string> expected;
  for (size_t i = 0; i < devices.size(); ++i) {
    EXPECT_EQ(devices[i]->targets().size(), 1u) << i;
    if (kDevices[i].bridge) expected.push_back("127.0.0.1:" + std::to_string(devices[i]->port()));
  }
  EXPECT_EQ(recorder_.outcomes()[0].code, IBridgeDiscovery::SUCCESS);
  // The candidates are checked side by side: the bridges come in the order their answers did.
  std::vector<std::string> found = recorder_.outcomes()[0].ips;
  std::sort(found.begin(), found.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(found, expected);

  // The same list padded past the cap, with its length ahead or in chunks: nobody is asked.
  for (const bool chunked : {false, true}) {
    SCOPED_TRACE(chunked ? "in chunks" : "with its length");
    {
      std::lock_guard lock(mutex);
      served = list + std::string(kCap, ' ');
      servedChunked = chunked;
    }
    SearchRecorder again;
    front->search(IBridgeDiscovery::NUPNP, again.callback());
    ASSERT_TRUE(again.wait_for_outcomes(1));
    EXPECT_TRUE(again.outcomes()[0].ips.empty());
    for (const auto& device : devices) EXPECT_EQ(device->targets().size(), 1u);
  }
}

std::string OldStyleReply(const std::string& host, const std::string& mac) {
  return "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=100\r\nEXT:\r\nLOCATION: http://" + host +
         ":80/description.xml\r\nSERVER: Linux/3.14.0 UPnP/1.0 IpBridge/1.24.0\r\nST: upnp:rootdevice\r\n"
         "USN: uuid:2f402f80-da50-11e1-9b23-" +
         mac + "::upnp:rootdevice\r\n\r\n";
}

TEST_F(DiscoveryMethodsTest, FindsBridgesThatAnswerSsdpAlsoWhenAReplyComesInTwoDatagrams) {
  HttpStandIn link_bridge(self_, 80, BridgeHandler(kLinkBridgeId));
  HttpStandIn loopback_bridge("127.0.0.1", 80, BridgeHandler(kLoopbackBridgeId));
  const std::string split =
      "HTTP/1.1 200 OK\r\nLOCATION: http://127.0.0.1:80/description.xml\r\nSERVER: Linux/3.14.0 "
      "UPnP/1.0 IpBridge/1.26.0\r\nhue-bridgeid: 001788FFFE7F0001\r\nST: upnp:rootdevice\r\n";
  const std::string noise(400, 'n');
  // One device sends it all, in order: datagrams of two devices may interleave, and a reply
  // broken by another device's datagram cannot be put together.
  SsdpAnswerer whole(self_, {noise, OldStyleReply(self_, "00178810aa01"), split.substr(0, 70), split.substr(70)});

  auto front = std::make_shared<BridgeDiscovery>();
  front->search(IBridgeDiscovery::UPNP, recorder_.callback());
  ASSERT_TRUE(recorder_.wait_for_outcomes(1, 30s));
  auto ips = recorder_.outcomes()[0].ips;
  std::sort(ips.begin(), ips.end());
  EXPECT_EQ(ips, (std::vector<std::string>{"10.213.77.1", "127.0.0.1"}));
  EXPECT_GE(whole.searches_seen(), 1);
  // Every confirmed bridge is reported, timed from the start to the reply that named it.
  ASSERT_TRUE(recorder_.wait_for_event("discovery finished"));
  std::vector<std::string> discovered_ips;
  for (const auto& d : recorder_.discovered()) {
    EXPECT_EQ(d[0], "upnp");
    EXPECT_LT(std::stoll(d[2]), 8000) << d[1];
    discovered_ips.push_back(d[1]);
  }
  std::sort(discovered_ips.begin(), discovered_ips.end());
  discovered_ips.erase(std::unique(discovered_ips.begin(), discovered_ips.end()), discovered_ips.end());
  EXPECT_EQ(discovered_ips, ips);
}

class NoInterfaces : public support::NetworkDelegate {
 public:
  std::vector<support::NetworkInterface> get_network_interfaces() override { return {}; }
};

// Without a usable interface the scan asks nobody and UPnP neither sends nor waits its window.
TEST_F(DiscoveryMethodsTest, ScanAndUpnpReportNoBridgeAtOnceWithoutAnInterface) {
  HttpStandIn bridge(self_, 80, BridgeHandler(kLinkBridgeId));
  SsdpAnswerer answerer(self_, {OldStyleReply(self_, "00178810aa01")});
  support::set_network_delegate(std::make_shared<NoInterfaces>());
  constexpr uint32_t kMasks[] = {IBridgeDiscovery::IPSCAN, IBridgeDiscovery::UPNP,
                                 IBridgeDiscovery::IPSCAN | IBridgeDiscovery::UPNP};
  for (const uint32_t mask : kMasks) {
    SearchRecorder recorder;
    auto front = std::make_shared<BridgeDiscovery>();
    const auto begin = std::chrono::steady_clock::now();
    front->search(mask, recorder.callback());
    ASSERT_TRUE(recorder.wait_for_outcomes(1, 30s)) << mask;
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 2s) << mask;
    EXPECT_EQ(recorder.outcomes()[0].code, IBridgeDiscovery::SUCCESS) << mask;
    EXPECT_TRUE(recorder.outcomes()[0].ips.empty()) << mask;
  }
  support::set_network_delegate(nullptr);
  EXPECT_TRUE(bridge.targets().empty());
  EXPECT_EQ(answerer.searches_seen(), 0);
}

// Two clients may search at once; stops and drops at random moments are clean and prompt.
TEST_F(DiscoveryMethodsTest, SearchesSideBySideAndStopsCleanlyAtRandomMoments) {
  HttpStandIn link_bridge(self_, 80, BridgeHandler(kLinkBridgeId));
  HttpStandIn service("127.0.0.1", 0, [&](const std::string&) {
    return StandInReply{200, R"([{"internalipaddress":")" + self_ + R"("}])"};
  });
  set_discovery_portal_url("http://127.0.0.1:" + std::to_string(service.port()));
  SsdpAnswerer answerer(self_, {OldStyleReply(self_, "00178810aa01")});

  {
    SearchRecorder first;
    SearchRecorder second;
    auto a = std::make_shared<BridgeDiscovery>();
    auto b = std::make_shared<BridgeDiscovery>();
    a->search(IBridgeDiscovery::IPSCAN | IBridgeDiscovery::NUPNP, first.callback());
    b->search(IBridgeDiscovery::IPSCAN | IBridgeDiscovery::NUPNP, second.callback());
    ASSERT_TRUE(first.wait_for_outcomes(1, 60s));
    ASSERT_TRUE(second.wait_for_outcomes(1, 60s));
    EXPECT_EQ(first.outcomes()[0].ips, std::vector<std::string>{self_});
    EXPECT_EQ(second.outcomes()[0].ips, std::vector<std::string>{self_});
  }

  std::mt19937 random(5);
  for (int round = 0; round < 16; ++round) {
    SearchRecorder recorder;
    auto front = std::make_shared<BridgeDiscovery>();
    front->search(15, recorder.callback());
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 3000));
    const auto begin = std::chrono::steady_clock::now();
    if (round % 2 == 0) {
      front->stop();
      EXPECT_FALSE(front->is_searching());
    }
    front.reset();
    const auto took = std::chrono::steady_clock::now() - begin;
    EXPECT_LT(took, 1500ms) << "round " << round;
  }
  EXPECT_TRUE(support::wait_for_process_services_idle(10s));
}

// A socket whose receives are scripted: datagrams first, then failures or silence.
class ScriptedSocket : public support::SocketUdp {
 public:
  struct Script {
    std::vector<std::string> datagrams;
    bool fail_afterwards = false;
    std::atomic<int> receives{0};
  };
  ScriptedSocket(std::shared_ptr<Script> script) : SocketUdp(NoSocket{}), script_(std::move(script)) {}
  ~ScriptedSocket() override { close(); }
  int bind() override { return 0; }
  bool set_reuse_address(bool) override { return true; }
  bool set_reuse_port(bool) override { return true; }
  bool join_multicast_group(const std::string&, const std::string&) override { return true; }
  void close() override {
    ReceiveCompletion pending;
    {
      std::lock_guard lock(mutex_);
      open_ = false;
      pending = std::move(pending_);
    }
    if (pending) pending(support::SocketError{support::SocketError::kAborted, "closed"}, {});
  }
  [[nodiscard]] bool is_open() const override {
    std::lock_guard lock(mutex_);
    return open_;
  }
  bool async_send_to(std::string, const support::Endpoint&, SendCompletion completion) override {
    std::thread([completion] { completion(support::SocketError{}, 90); }).detach();
    return true;
  }
  bool async_receive(std::size_t, ReceiveCompletion completion) override {
    std::unique_lock lock(mutex_);
    if (!open_) return false;
    const int n = script_->receives++;
    if (n < static_cast<int>(script_->datagrams.size())) {
      lock.unlock();
      completion(support::SocketError{}, script_->datagrams[static_cast<size_t>(n)]);
    } else if (script_->fail_afterwards) {
      lock.unlock();
      completion(support::SocketError{support::SocketError::kFailed, "network down"}, {});
    } else {
      pending_ = std::move(completion);  // silence until closed
    }
    return true;
  }

 private:
  std::shared_ptr<Script> script_;
  mutable std::mutex mutex_;
  bool open_ = true;
  ReceiveCompletion pending_;
};

class ScriptedUpnpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    script_ = std::make_shared<ScriptedSocket::Script>();
    support::set_socket_udp_factory(
        [script = script_](const support::Endpoint&) { return std::make_unique<ScriptedSocket>(script); });
  }
  void TearDown() override { support::set_socket_udp_factory(nullptr); }
  std::shared_ptr<ScriptedSocket::Script> script_;
};

TEST_F(ScriptedUpnpTest, GivesUpOnASocketThatKeepsFailingWithoutSpinning) {
  script_->fail_afterwards = true;
  SearchRecorder recorder;
  auto front = std::make_shared<BridgeDiscovery>();
  const auto begin = std::chrono::steady_clock::now();
  front->search(IBridgeDiscovery::UPNP, recorder.callback());
  ASSERT_TRUE(recorder.wait_for_outcomes(1, 20s));
  const auto took = std::chrono::steady_clock::now() - begin;
  EXPECT_TRUE(recorder.outcomes()[0].ips.empty());
  EXPECT_LE(script_->receives.load(), BridgeDiscoveryUpnpTask::kMaxReceiveFailures + 1);
  EXPECT_LT(took, 5s);
}

// Other devices talk all through the window; the reply that matters comes last, in halves.
TEST_F(ScriptedUpnpTest, KeepsABoundedTailOfForeignRepliesAndStillMatchesASplitReply) {
  HttpStandIn loopback_bridge("127.0.0.1", 80, BridgeHandler(kLoopbackBridgeId));
  const std::string reply =
      "HTTP/1.1 200 OK\r\nLOCATION: http://127.0.0.1:80/description.xml\r\nSERVER: Linux/3.14.0 "
      "UPnP/1.0 IpBridge/1.26.0\r\nhue-bridgeid: 001788FFFE7F0001\r\nST: upnp:rootdevice\r\n";
  const std::string chatter = "NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nNT: urn:dial-multiscreen\r\n" +
                              std::string(400, 'x') + "\r\n";
  script_->datagrams.assign(4000, chatter);
  script_->datagrams.push_back(reply.substr(0, 60));
  script_->datagrams.push_back(reply.substr(60));

  auto task = std::make_shared<BridgeDiscoveryUpnpTask>(RequestId{}, nullptr);
  support::Job<BridgeDiscoveryUpnpTask> job(task);
  std::promise<void> finished;
  ASSERT_TRUE(job.run([&](BridgeDiscoveryUpnpTask&) { finished.set_value(); }));
  for (int i = 0; i < 1000 && script_->receives.load() <= 4002; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_LE(task->pending_reply_size(), BridgeDiscoveryUpnpTask::kMaxReplyTail);
  ASSERT_EQ(finished.get_future().wait_for(20s), std::future_status::ready);
  const auto results = task->get_results();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_STREQ(results[0]->get_unique_id(), kLoopbackBridgeId);
  EXPECT_STREQ(results[0]->get_ip(), "127.0.0.1");
}

// The reply of the loopback bridge, as if it lived at `host`.
std::string LoopbackBridgeReply(const std::string& host) {
  return "HTTP/1.1 200 OK\r\nLOCATION: http://" + host +
         ":80/description.xml\r\nSERVER: Linux/3.14.0 UPnP/1.0 IpBridge/1.26.0\r\nhue-bridgeid: "
         "001788FFFE7F0001\r\nST: upnp:rootdevice\r\n";
}

// A bridge that answers the search over and over within the window is checked once.
TEST_F(ScriptedUpnpTest, ChecksEachAddressOnceWhateverTheNumberOfReplies) {
  HttpStandIn loopback_bridge("127.0.0.1", 80, BridgeHandler(kLoopbackBridgeId));
  for (int i = 0; i < 3000; ++i) {
    // The same address also written with leading zeros.
    script_->datagrams.push_back(LoopbackBridgeReply(i % 3 == 0 ? "127.000.000.001" : "127.0.0.1"));
  }
  auto task = std::make_shared<BridgeDiscoveryUpnpTask>(RequestId{}, nullptr);
  support::Job<BridgeDiscoveryUpnpTask> job(task);
  std::promise<void> finished;
  ASSERT_TRUE(job.run([&](BridgeDiscoveryUpnpTask&) { finished.set_value(); }));
  ASSERT_EQ(finished.get_future().wait_for(20s), std::future_status::ready);
  EXPECT_GE(script_->receives.load(), 3000);
  EXPECT_EQ(loopback_bridge.targets(), std::vector<std::string>{"/api/nouser/config"});
  const auto results = task->get_results();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_STREQ(results[0]->get_unique_id(), kLoopbackBridgeId);
}

// The process's peak resident memory in KiB, where the system tells it; -1 elsewhere.
long PeakResidentKib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

// Anything on the network may answer a search, as often as it likes and each time in another bridge's name: the
// checks of one window stay few, the flood costs neither memory nor time, and the bridge that answered first is
// still found.
TEST_F(ScriptedUpnpTest, ChecksABoundedNumberOfAddressesWhenEveryReplyNamesAnother) {
  HttpStandIn loopback_bridge("127.0.0.1", 80, BridgeHandler(kLoopbackBridgeId));
  constexpr int kFlood = 10000;
  script_->datagrams.push_back(LoopbackBridgeReply("127.0.0.1"));
  for (int i = 0; i < kFlood; ++i) {
    // Loopback addresses where nothing listens: each check fails at once.
    script_->datagrams.push_back(
        LoopbackBridgeReply("127.1." + std::to_string(i / 256) + "." + std::to_string(i % 256)));
  }
  const long peak_before = PeakResidentKib();
  const auto begin = std::chrono::steady_clock::now();

  auto task = std::make_shared<BridgeDiscoveryUpnpTask>(RequestId{}, nullptr);
  support::Job<BridgeDiscoveryUpnpTask> job(task);
  // Shared with the completion, which may come after a failed test has returned.
  auto finished = std::make_shared<std::promise<void>>();
  ASSERT_TRUE(job.run([finished](BridgeDiscoveryUpnpTask&) { finished->set_value(); }));
  auto done = finished->get_future();
  int most_in_flight = 0;
  const auto give_up = begin + 120s;
  while (done.wait_for(1ms) != std::future_status::ready && std::chrono::steady_clock::now() < give_up) {
    most_in_flight = std::max(most_in_flight, support::HttpTransport::instance().active_count());
  }
  const bool ended = done.wait_for(0s) == std::future_status::ready;
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
  const long peak_after = PeakResidentKib();
  std::printf("%d replies naming other addresses: %d checks in flight at most, %lld ms, peak memory %ld -> %ld KiB\n",
              kFlood, most_in_flight, static_cast<long long>(took.count()), peak_before, peak_after);

  // The memory figure is printed, not judged: under the address sanitizer it counts freed blocks too.
  ASSERT_TRUE(ended) << "the task still runs after 120 s";
  EXPECT_GT(script_->receives.load(), static_cast<int>(BridgeDiscoveryUpnpTask::kMaxCandidatesPerWindow) + 1)
      << "the flood was not heard";
  EXPECT_LE(most_in_flight, static_cast<int>(BridgeDiscoveryUpnpTask::kMaxCandidatesPerWindow));
  // The 8 s window and the checks' 2 s connect time-out, with room to spare.
  EXPECT_LT(took, 20s);
  const auto results = task->get_results();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_STREQ(results[0]->get_ip(), "127.0.0.1");
  EXPECT_STREQ(results[0]->get_unique_id(), kLoopbackBridgeId);
}

}  // namespace
}  // namespace discovery
