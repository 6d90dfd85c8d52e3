// mDNS: the responder over the core with crafted answers, and whole searches against a real
// avahi-daemon on the far host (tests/discovery/with-avahi.sh).
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "discovery/mdns/MDNSResponder.h"
#include "discovery/methods/BridgeDiscovery.h"
#include "support/NetworkDelegate.h"
#include "tests/common/TestEnvironment.h"
#include "tests/discovery/DiscoveryStandIns.h"
#include "tests/discovery/DiscoveryTestSupport.h"

namespace discovery {
namespace {

using namespace std::chrono_literals;

// ---- A few DNS answers, as a responder sends them.
std::vector<uint8_t> Name(const std::string& name) {
  std::vector<uint8_t> out;
  size_t begin = 0;
  while (begin < name.size()) {
    size_t dot = name.find('.', begin);
    if (dot == std::string::npos) dot = name.size();
    out.push_back(static_cast<uint8_t>(dot - begin));
    out.insert(out.end(), name.begin() + static_cast<std::ptrdiff_t>(begin),
               name.begin() + static_cast<std::ptrdiff_t>(dot));
    begin = dot + 1;
  }
  out.push_back(0);
  return out;
}

struct Record {
  std::string name;
  uint16_t type;
  std::vector<uint8_t> data;
  uint32_t ttl = 120;
  bool flush = false;
};

std::vector<uint8_t> Response(const std::vector<Record>& records, const std::vector<Record>& additional = {}) {
  std::vector<uint8_t> p = {
      0, 0, 0x84, 0, 0, 0, 0, static_cast<uint8_t>(records.size()), 0, 0, 0, static_cast<uint8_t>(additional.size())};
  std::vector<Record> all = records;
  all.insert(all.end(), additional.begin(), additional.end());
  for (const auto& r : all) {
    const auto n = Name(r.name);
    p.insert(p.end(), n.begin(), n.end());
    const uint16_t cls = r.flush ? 0x8001 : 0x0001;
    const uint8_t fixed[] = {static_cast<uint8_t>(r.type >> 8),        static_cast<uint8_t>(r.type),
                             static_cast<uint8_t>(cls >> 8),           static_cast<uint8_t>(cls),
                             static_cast<uint8_t>(r.ttl >> 24),        static_cast<uint8_t>(r.ttl >> 16),
                             static_cast<uint8_t>(r.ttl >> 8),         static_cast<uint8_t>(r.ttl),
                             static_cast<uint8_t>(r.data.size() >> 8), static_cast<uint8_t>(r.data.size())};
    p.insert(p.end(), std::begin(fixed), std::end(fixed));
    p.insert(p.end(), r.data.begin(), r.data.end());
  }
  return p;
}

std::vector<uint8_t> Srv(uint16_t port, const std::string& target) {
  std::vector<uint8_t> d = {0, 0, 0, 0, static_cast<uint8_t>(port >> 8), static_cast<uint8_t>(port)};
  const auto n = Name(target);
  d.insert(d.end(), n.begin(), n.end());
  return d;
}

std::vector<uint8_t> Txt(const std::string& entry) {
  // Sized at once: GCC 12 reports a false out-of-bounds copy (-Warray-bounds) when an insert grows a one-byte vector.
  std::vector<uint8_t> d(1 + entry.size(), static_cast<uint8_t>(entry.size()));
  std::memcpy(d.data() + 1, entry.data(), entry.size());
  return d;
}

constexpr uint16_t kA = 1, kPtr = 12, kTxt = 16, kSrv = 33;
const std::vector<uint8_t> kNothing = {0};

// ---- What operations report.
struct Replies {
  std::vector<std::string> lines;
  static void browse(MDNSOperationRef, uint32_t flags, uint32_t, int32_t, const char* name, const char* type,
                     const char* domain, void* context) {
    static_cast<Replies*>(context)->lines.push_back(std::to_string(flags) + " " + name + " " + type + " " + domain);
  }
  static void resolve(MDNSOperationRef, uint32_t, uint32_t, int32_t, const char* full_name, const char* host,
                      uint16_t port, uint16_t txt_length, const unsigned char* txt, void* context) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&port);  // as carried: high byte first
    static_cast<Replies*>(context)->lines.push_back(
        std::string(full_name) + " " + host + " " + std::to_string(bytes[0] * 256 + bytes[1]) + " " +
        std::string(reinterpret_cast<const char*>(txt) + 1, txt_length > 0 ? txt_length - 1u : 0u));
  }
  static void query(MDNSOperationRef, uint32_t flags, uint32_t, int32_t, const char* full_name, uint16_t type, uint16_t,
                    uint16_t length, const void* data, uint32_t ttl, void* context) {
    std::string text =
        std::to_string(flags) + " " + full_name + " " + std::to_string(type) + " " + std::to_string(length);
    if (length == 4) {
      const auto* b = static_cast<const uint8_t*>(data);
      // Appended apart: GCC 12 reports a false overlap (-Wrestrict) for a literal + a temporary string.
      text += ' ';
      text += std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
              std::to_string(b[3]) + " ttl " + std::to_string(ttl);
    }
    static_cast<Replies*>(context)->lines.push_back(text);
  }
};

TEST(MDNSResponder, RefusesBadParametersAndBrowsesLocalByDefault) {
  MDNSResponder responder;
  Replies replies;
  MDNSOperationRef ref = nullptr;
  EXPECT_EQ(responder.browse(&ref, 0, 0, "", "local.", Replies::browse, &replies), kMDNSBadParam);
  EXPECT_EQ(ref, nullptr);
  EXPECT_EQ(responder.resolve(&ref, 0, 0, "Bridge", "_hue._tcp", "", Replies::resolve, &replies), kMDNSBadParam);
  ASSERT_EQ(responder.browse(&ref, 0, 0, "_hue._tcp", "", Replies::browse, &replies), kMDNSNoError);
  responder.inject_datagram(Response({{"_hue._tcp.local.", kPtr, Name("Hue Bridge - 1._hue._tcp.local.")},
                                      {"_hue._tcp.local.", kPtr, Name("not-a-service.example.")}}));
  responder.inject_datagram(Response({{"_hue._tcp.local.", kPtr, Name("Hue Bridge - 1._hue._tcp.local."), 0}}));
  EXPECT_EQ(replies.lines, (std::vector<std::string>{"2 Hue Bridge - 1 _hue._tcp. local.",
                                                     "134217728 Hue Bridge - 1 _hue._tcp. local."}));
  responder.deallocate(ref);
}

TEST(MDNSResponder, IgnoresAddressRecordsThatAreNotFourBytes) {
  MDNSResponder responder;
  Replies replies;
  MDNSOperationRef ref = nullptr;
  ASSERT_EQ(responder.query_record(&ref, 0, 0, "kvbridge.local.", kA, 1, Replies::query, &replies), kMDNSNoError);
  responder.inject_datagram(Response({{"kvbridge.local.", kA, {10, 213, 77, 1, 9}}}));
  responder.inject_datagram(Response({{"kvbridge.local.", kA, {10, 213}}}));
  EXPECT_TRUE(replies.lines.empty());
  responder.inject_datagram(Response({{"kvbridge.local.", kA, {10, 213, 77, 1}, 4500}}));
  EXPECT_EQ(replies.lines, std::vector<std::string>{"2 kvbridge.local. 1 4 10.213.77.1 ttl 4500"});
  responder.deallocate(ref);
}

// The resolve reply is built from its own copies: the core may replace or free its entries.
TEST(MDNSResponder, ResolvesFromCopiesOfTheServiceAndTextAnswers) {
  MDNSResponder responder;
  Replies replies;
  MDNSOperationRef ref = nullptr;
  ASSERT_EQ(responder.resolve(&ref, 0, 0, "Hue Bridge - 1", "_hue._tcp", "local.", Replies::resolve, &replies),
            kMDNSNoError);
  const std::string service = "Hue Bridge - 1._hue._tcp.local.";
  responder.inject_datagram(Response({{service, kTxt, Txt("bridgeid=1"), 4500, true}}));
  EXPECT_TRUE(replies.lines.empty());  // the text alone does not make a reply
  responder.inject_datagram(Response({{service, kSrv, Srv(443, "first.local."), 120, true}}));
  responder.inject_datagram(Response({{service, kSrv, Srv(8443, "second.local."), 120, true}}));
  responder.inject_datagram(Response({{service, kTxt, Txt("bridgeid=2"), 4500, true}}));
  EXPECT_EQ(replies.lines, (std::vector<std::string>{service + " first.local. 443 bridgeid=1",
                                                     service + " second.local. 8443 bridgeid=1",
                                                     service + " second.local. 8443 bridgeid=2"}));
  responder.deallocate(ref);
}

TEST(MDNSResponder, ServesSeveralOperationsOnOneNameWithTheCachedAnswersToo) {
  MDNSResponder responder;
  Replies first, second, late;
  MDNSOperationRef a = nullptr, b = nullptr, c = nullptr;
  ASSERT_EQ(responder.query_record(&a, 0, 0, "kvbridge.local.", kA, 1, Replies::query, &first), kMDNSNoError);
  ASSERT_EQ(responder.query_record(&b, 0, 0, "kvbridge.local.", kA, 1, Replies::query, &second), kMDNSNoError);
  responder.inject_datagram(Response({{"kvbridge.local.", kA, {10, 0, 0, 5}}}));
  ASSERT_EQ(responder.query_record(&c, 0, 0, "kvbridge.local.", kA, 1, Replies::query, &late), kMDNSNoError);
  responder.inject_datagram(kNothing);
  EXPECT_EQ(first.lines.size(), 1u);
  EXPECT_EQ(second.lines.size(), 1u);
  ASSERT_EQ(late.lines.size(), 1u);
  EXPECT_NE(late.lines[0].find("10.0.0.5"), std::string::npos);
  responder.deallocate(a);
  responder.inject_datagram(Response({{"kvbridge.local.", kA, {10, 0, 0, 5}, 0}}));
  EXPECT_EQ(first.lines.size(), 1u);
  EXPECT_EQ(second.lines.size(), 2u);
  EXPECT_EQ(second.lines[1].rfind("134217728 ", 0), 0u);
  responder.deallocate(b);
  responder.deallocate(c);
}

// A responder sends the instance's service and text records and the host's address along with
// its pointer answer; the resolve and the address query that follow are answered from them.
TEST(MDNSResponder, AnswersTheFollowingStepsFromRecordsSentAlong) {
  MDNSResponder responder;
  Replies browsed, resolved, addressed;
  MDNSOperationRef browse = nullptr, resolve = nullptr, query = nullptr;
  ASSERT_EQ(responder.browse(&browse, 0, 0, "_hue._tcp", "local.", Replies::browse, &browsed), kMDNSNoError);
  const std::string service = "Hue Bridge - 1._hue._tcp.local.";
  responder.inject_datagram(
      Response({{"_hue._tcp.local.", kPtr, Name(service)}}, {{service, kSrv, Srv(443, "kvbridge.local."), 120, true},
                                                             {service, kTxt, Txt("bridgeid=1"), 4500, true},
                                                             {"kvbridge.local.", kA, {10, 213, 77, 1}, 120, true},
                                                             {"elsewhere.local.", kA, {10, 9, 9, 9}, 120, true}}));
  ASSERT_EQ(browsed.lines.size(), 1u);
  ASSERT_EQ(responder.resolve(&resolve, 0, 0, "Hue Bridge - 1", "_hue._tcp", "local.", Replies::resolve, &resolved),
            kMDNSNoError);
  ASSERT_EQ(responder.query_record(&query, 0, 0, "kvbridge.local.", kA, 1, Replies::query, &addressed), kMDNSNoError);
  responder.inject_datagram(kNothing);
  EXPECT_EQ(resolved.lines, std::vector<std::string>{service + " kvbridge.local. 443 bridgeid=1"});
  ASSERT_EQ(addressed.lines.size(), 1u);
  EXPECT_NE(addressed.lines[0].find("10.213.77.1"), std::string::npos);
  EXPECT_EQ(responder.admitted_answers(), 4u);  // not the address of a host nobody pointed at
  responder.deallocate(query);
  responder.deallocate(resolve);
  responder.deallocate(browse);
}

TEST(MDNSResponder, KeepsItsCacheBounded) {
  MDNSResponder responder;
  Replies replies;
  MDNSOperationRef ref = nullptr;
  ASSERT_EQ(responder.browse(&ref, 0, 0, "_hue._tcp", "local.", Replies::browse, &replies), kMDNSNoError);
  for (int batch = 0; batch < 40; ++batch) {
    std::vector<Record> records;
    for (int i = 0; i < 20; ++i) {
      const std::string instance = "Device " + std::to_string(batch * 20 + i);
      records.push_back({"_hue._tcp.local.", kPtr, Name(instance + "._hue._tcp.local."), 4500});
      records.push_back({instance + ".other.local.", kSrv, Srv(1, "x.local.")});  // nobody asked
    }
    responder.inject_datagram(Response(records));
  }
  EXPECT_EQ(responder.admitted_answers(), MDNSResponder::kCacheLimit);
  EXPECT_EQ(replies.lines.size(), MDNSResponder::kCacheLimit);
  responder.deallocate(ref);
  // Idle, it starts afresh.
  ASSERT_EQ(responder.browse(&ref, 0, 0, "_hue._tcp", "local.", Replies::browse, &replies), kMDNSNoError);
  EXPECT_EQ(responder.admitted_answers(), 0u);
  responder.deallocate(ref);
}

class NoInterfaces : public support::NetworkDelegate {
 public:
  std::vector<support::NetworkInterface> get_network_interfaces() override { return {}; }
};

TEST(MDNSResponder, PausesForItsIntervalWhenItHasNoSocket) {
  support::set_network_delegate(std::make_shared<NoInterfaces>());
  MDNSResponder responder;
  Replies replies;
  MDNSOperationRef ref = nullptr;
  ASSERT_EQ(responder.browse(&ref, 0, 0, "_hue._tcp", "local.", Replies::browse, &replies), kMDNSNoError);
  const auto begin = std::chrono::steady_clock::now();
  for (int i = 0; i < 3; ++i) {
    int64_t timeout = 200;
    responder.process(timeout);
  }
  EXPECT_GE(std::chrono::steady_clock::now() - begin, 550ms);
  responder.deallocate(ref);
  support::set_network_delegate(nullptr);
}

// ---- Whole searches against avahi-daemon on the far host.
class AvahiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    self_ = kvtest::SelfAddress();
    ASSERT_FALSE(self_.empty());
    bridge_ = std::make_unique<kvtest::HttpStandIn>(self_, 80, [this](const std::string& target) {
      if (target == "/api/nouser/config") return kvtest::StandInReply{200, config_reply()};
      return kvtest::StandInReply{404, "[]"};
    });
  }
  // What the announced device answers to the candidate check.
  void set_config_reply(std::string body) {
    std::lock_guard lock(mutex_);
    config_reply_ = std::move(body);
  }
  std::string config_reply() {
    std::lock_guard lock(mutex_);
    return config_reply_;
  }

  std::string self_;
  std::mutex mutex_;
  std::string config_reply_ = kvtest::BridgeConfigBody("001788FFFE10AA01");
  std::unique_ptr<kvtest::HttpStandIn> bridge_;
};

TEST_F(AvahiTest, FindsTheBridgeThatAvahiAnnouncesAlsoForTwoSearchesAtOnce) {
  kvtest::SearchRecorder first, second;
  set_bridge_discovery_event_callback(first.event_callback());
  auto a = std::make_shared<BridgeDiscovery>();
  set_bridge_discovery_event_callback(nullptr);
  auto b = std::make_shared<BridgeDiscovery>();
  a->search(IBridgeDiscovery::MDNS, first.callback());
  std::this_thread::sleep_for(300ms);
  b->search(IBridgeDiscovery::MDNS, second.callback());
  ASSERT_TRUE(first.wait_for_outcomes(1, 30s));
  ASSERT_TRUE(second.wait_for_outcomes(1, 30s));
  for (auto* recorder : {&first, &second}) {
    const auto outcome = recorder->outcomes()[0];
    EXPECT_EQ(outcome.code, IBridgeDiscovery::SUCCESS);
    EXPECT_EQ(outcome.ips, std::vector<std::string>{self_});
  }
  ASSERT_TRUE(first.wait_for_event("discovery finished"));
  bool discovered = false;
  for (const auto& e : first.events()) {
    if (e.name == "bridge discovered") {
      discovered = true;
      EXPECT_EQ(e.attributes.at("method"), "mdns");
      const long long ms = std::stoll(e.attributes.at("duration"));
      std::printf("avahi's address arrived after %lld ms\n", ms);
      EXPECT_GT(ms, 0);
      EXPECT_LT(ms, 8000);
    }
  }
  EXPECT_TRUE(discovered);
}

// Anything may announce the service: a device that answers the check with a reply nested
// 100,000 deep is no bridge, and the search goes on to its end.
TEST_F(AvahiTest, AnAnnouncedDeviceWhoseReplyNestsDeepIsNoBridge) {
  constexpr size_t kDepth = 100000;
  set_config_reply(R"({"bridgeid": )" + std::string(kDepth, '[') + std::string(kDepth, ']') + "}");
  kvtest::SearchRecorder recorder;
  auto front = std::make_shared<BridgeDiscovery>();
  front->search(IBridgeDiscovery::MDNS, recorder.callback());
  ASSERT_TRUE(recorder.wait_for_outcomes(1, 30s));
  EXPECT_EQ(recorder.outcomes()[0].code, IBridgeDiscovery::SUCCESS);
  EXPECT_TRUE(recorder.outcomes()[0].ips.empty());
  EXPECT_EQ(bridge_->targets(), std::vector<std::string>{"/api/nouser/config"});
}

TEST_F(AvahiTest, StopsWithinASecondDuringTheListeningWindow) {
  kvtest::SearchRecorder recorder;
  auto front = std::make_shared<BridgeDiscovery>();
  for (int round = 0; round < 4; ++round) {
    front->search(IBridgeDiscovery::MDNS, recorder.callback());
    std::this_thread::sleep_for(std::chrono::milliseconds(400 + 900 * round));
    const auto begin = std::chrono::steady_clock::now();
    front->stop();
    const auto took = std::chrono::steady_clock::now() - begin;
    std::printf("stop took %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    EXPECT_LT(took, 1000ms);
  }
  ASSERT_TRUE(recorder.wait_for_outcomes(4));
  for (const auto& outcome : recorder.outcomes()) {
    EXPECT_EQ(outcome.code, IBridgeDiscovery::STOPPED);
  }
}

}  // namespace
}  // namespace discovery
