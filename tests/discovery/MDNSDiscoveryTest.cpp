// mDNS: the responder over the core with crafted answers, and whole searches against a real
// avahi-daemon on the far host (tests/discovery/with-avahi.sh).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "discovery/mdns/HueMDNSService.h"
#include "discovery/mdns/MDNSResponder.h"
#include "discovery/methods/BridgeDiscovery.h"
#include "support/NetworkDelegate.h"
#include "support/OperationalQueue.h"
#include "tests/common/TestEnvironment.h"
#include "tests/discovery/DiscoveryStandIns.h"
#include "tests/discovery/DiscoveryTestSupport.h"
#include "tests/discovery/LongHostName.h"
#include "tests/discovery/MdnsFlood.h"
#include "tests/discovery/MdnsWire.h"
#include "tests/discovery/PeakGrowth.h"

namespace discovery {
namespace {

using namespace std::chrono_literals;

// ---- A few DNS answers, as a responder sends them.
std::vector<uint8_t> Name(const std::string& name) {
  std::vector<uint8_t> out;
  kvtest::flood_detail::AppendName(out, name);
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
  // A name goes out in at most 255 bytes: 254 characters with its final dot.
  MDNSOperationRef other = nullptr;
  for (const size_t length : {255u, 256u, 300u}) {
    const std::string host = kvtest::HostNameOfLength(length);
    EXPECT_EQ(responder.query_record(&other, 0, 0, host.c_str(), kA, 1, Replies::query, &replies), kMDNSBadParam)
        << length;
    EXPECT_EQ(
        responder.query_record(&other, 0, 0, host.substr(0, host.size() - 1).c_str(), kA, 1, Replies::query, &replies),
        kMDNSBadParam)
        << length << " without its final dot";
  }
  const std::string domain = kvtest::HostNameOfLength(245);  // valid alone, too long with the type
  EXPECT_EQ(responder.browse(&other, 0, 0, "_hue._tcp", domain.c_str(), Replies::browse, &replies), kMDNSBadParam);
  EXPECT_EQ(responder.resolve(&other, 0, 0, "Hue Bridge - 1", "_hue._tcp", domain.c_str(), Replies::resolve, &replies),
            kMDNSBadParam);
  EXPECT_EQ(other, nullptr);
  ASSERT_EQ(
      responder.query_record(&other, 0, 0, kvtest::HostNameOfLength(254).c_str(), kA, 1, Replies::query, &replies),
      kMDNSNoError);
  responder.deallocate(other);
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

// ---- Floods of re-announcements, through the browser of a search.

// The question names of an outgoing query, read as a peer reads it (compressed names included);
// empty, and a failure, when the datagram is not one whole, well-formed query.
std::vector<std::string> QuestionNames(const std::vector<uint8_t>& datagram) {
  const kvtest::MdnsWireReading reading = kvtest::ReadMdnsDatagram(datagram);
  EXPECT_EQ(reading.fault, "") << "in a datagram of " << datagram.size() << " bytes";
  EXPECT_TRUE(reading.query) << "a datagram of " << datagram.size() << " bytes is no query";
  if (!reading.fault.empty() || !reading.query) return {};
  return reading.questions;
}

// Takes all that the core multicasts now, each datagram read as above: the questions asked, as often
// as they were.
std::vector<std::string> DueQuestions(MDNSResponder& responder) {
  std::vector<std::string> asked;
  for (int round = 0; round < 1000; ++round) {
    const auto datagrams = responder.due_datagrams();
    if (datagrams.empty()) break;
    for (const auto& datagram : datagrams) {
      EXPECT_LT(datagram.size(), size_t{KV_MDNS_FRAME_BYTES});
      const auto names = QuestionNames(datagram);
      EXPECT_FALSE(names.empty()) << "a datagram of " << datagram.size() << " bytes is no whole query";
      asked.insert(asked.end(), names.begin(), names.end());
    }
  }
  return asked;
}

// Makes every question due again and takes all that the core then multicasts.
std::vector<std::string> AskEverything(MDNSResponder& responder) {
  responder.ask_again();
  return DueQuestions(responder);
}

// Passes every operation on to the real responder and keeps count of the live ones: per instance
// for resolves, per host for address queries. Its processing step only pauses: the test hands the
// datagrams in and takes the core's questions out itself. Past kCeiling live operations it
// refuses, so that a fault that multiplies them ends the row early instead of filling the memory.
class CountingResponder : public IMDNSResponder {
 public:
  static constexpr size_t kCeiling = 5000;

  void process(int64_t&) override { std::this_thread::sleep_for(2ms); }
  int32_t browse(MDNSOperationRef* ref, uint32_t flags, uint32_t index, const char* type, const char* domain,
                 MDNSBrowseReply reply, void* context) override {
    return Count("browse " + std::string(type), ref, real.browse(ref, flags, index, type, domain, reply, context));
  }
  int32_t resolve(MDNSOperationRef* ref, uint32_t flags, uint32_t index, const char* name, const char* type,
                  const char* domain, MDNSResolveReply reply, void* context) override {
    if (Refused()) return kMDNSNoMemory;
    return Count("resolve " + std::string(name) + "." + type + "." + domain, ref,
                 real.resolve(ref, flags, index, name, type, domain, reply, context));
  }
  int32_t query_record(MDNSOperationRef* ref, uint32_t flags, uint32_t index, const char* name, uint16_t type,
                       uint16_t record_class, MDNSQueryRecordReply reply, void* context) override {
    if (Refused()) return kMDNSNoMemory;
    return Count("query " + std::string(name), ref,
                 real.query_record(ref, flags, index, name, type, record_class, reply, context));
  }
  void deallocate(MDNSOperationRef ref) override {
    real.deallocate(ref);
    std::lock_guard lock(mutex_);
    if (const auto found = live_.find(ref); found != live_.end()) {
      --per_name_[found->second];
      live_.erase(found);
    }
  }

  // The most operations alive at once on one instance or host, and in all.
  size_t most_on_one_name() {
    std::lock_guard lock(mutex_);
    return most_on_one_name_;
  }
  size_t most_alive() {
    std::lock_guard lock(mutex_);
    return most_alive_;
  }
  std::vector<std::string> live_queries() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> hosts;
    for (const auto& [ref, what] : live_) {
      if (what.rfind("query ", 0) == 0) hosts.push_back(what.substr(6));
    }
    return hosts;
  }

  MDNSResponder real;

 private:
  bool Refused() {
    std::lock_guard lock(mutex_);
    return live_.size() >= kCeiling;
  }
  int32_t Count(const std::string& what, MDNSOperationRef* ref, int32_t error) {
    if (error != kMDNSNoError) return error;
    std::lock_guard lock(mutex_);
    live_[*ref] = what;
    most_on_one_name_ = std::max(most_on_one_name_, ++per_name_[what]);
    most_alive_ = std::max(most_alive_, live_.size());
    return error;
  }

  std::mutex mutex_;
  std::map<MDNSOperationRef, std::string> live_;
  std::map<std::string, size_t> per_name_;
  size_t most_on_one_name_ = 0;
  size_t most_alive_ = 0;
};

using kvtest::MdnsFlood;

// Each row fails without the mend that it guards:
// - an instance that names another host each time leaves one address query running, not 600 of
//   them, each with a long name (a renamed host ends the old host's query);
// - an instance announced again is resolved once, and a host named again asked for once;
// - the questions of 160 hosts of long names, due together, more than the core's message holds, go
//   out in as many messages as they need, each under the frame (the core's output step).
constexpr MdnsFlood kFloods[] = {
    {"ServiceRecordsNamingLongHosts", 0, 600, true},
    {"PointersAndServiceRecords", 1500, 1500, false},
    {"PointersAndServiceRecordsNamingLongHosts", 1500, 1500, true},
    {"InstancesNamingLongHosts", 0, 0, false, 160},
};

// What a flood may cost the process while the browser and the responder take it.
constexpr long kFloodGrowthKib = 4 * 1024;

class MDNSFlood : public testing::TestWithParam<MdnsFlood> {
 protected:
  // The bridge's announcement, as its responder sends it.
  static std::vector<uint8_t> Bridge() {
    const std::string service = "Hue Bridge - 10AA01._hue._tcp.local.";
    return Response({{"_hue._tcp.local.", kPtr, Name(service), 4500}},
                    {{service, kSrv, Srv(443, "kvbridge.local."), 120, true},
                     {service, kTxt, Txt("bridgeid=001788fffe10aa01"), 4500, true},
                     {"kvbridge.local.", kA, {10, 213, 77, 1}, 120, true}});
  }
  // Waits until the browser knows the bridge's address, at most 5 s.
  static bool FindsTheBridge(HueMDNSService& browser) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    for (;;) {
      const auto results = browser.get_results();
      const auto found = results.find("kvbridge.local.");
      if (found != results.end() && found->second.ip == "10.213.77.1") return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(5ms);
    }
  }
  // Takes every question that is due; each datagram must be one whole query of at most the
  // responder's largest datagram, and every live address query's host must be asked.
  static void ExpectEveryQuestionSent(CountingResponder& responder) {
    std::set<std::string> asked;
    for (int round = 0; round < 1000; ++round) {
      const auto datagrams = responder.real.due_datagrams();
      if (datagrams.empty()) break;
      for (const auto& datagram : datagrams) {
        EXPECT_LT(datagram.size(), size_t{KV_MDNS_FRAME_BYTES});
        const auto names = QuestionNames(datagram);
        EXPECT_FALSE(names.empty()) << "a datagram of " << datagram.size() << " bytes is no whole query";
        asked.insert(names.begin(), names.end());
      }
    }
    for (const auto& host : responder.live_queries()) {
      EXPECT_EQ(asked.count(host), 1u) << "never asked: " << host.substr(0, 12);
    }
  }
};

TEST_P(MDNSFlood, KeepsOneOperationPerNameWritesNoQueryPastItsMessageAndFindsTheBridge) {
  auto responder = std::make_shared<CountingResponder>();
  const auto datagrams = kvtest::FloodDatagrams(GetParam());
  {
    HueMDNSService browser(support::OperationalQueue::create(), 1000, responder);
    responder->real.inject_datagram(Bridge());
    ASSERT_TRUE(FindsTheBridge(browser));
    kvtest::PeakGrowth growthOf;
    growthOf.Start();
    for (const auto& datagram : datagrams) {
      responder->real.inject_datagram(datagram);
    }
    ExpectEveryQuestionSent(*responder);
    const long growth = growthOf.Kib();
    std::printf("%s: at most %zu operations alive, peak memory grew by %ld KiB\n", GetParam().name,
                responder->most_alive(), growth);
    EXPECT_LT(growth, kFloodGrowthKib);
    EXPECT_LE(responder->most_on_one_name(), 1u) << "an instance resolved, or a host asked for, more than once";
    // Two browses, the bridge's resolve and address query, and the flood's instance with its host.
    EXPECT_LE(responder->most_alive(), 8u + 2u * static_cast<size_t>(GetParam().instances));
    EXPECT_LE(responder->real.admitted_answers(), MDNSResponder::kCacheLimit);
    EXPECT_TRUE(browser.get_results().count("kvbridge.local.")) << "the flood made the browser forget the bridge";
  }
  // Once the flood is over, the next search finds the bridge.
  HueMDNSService browser(support::OperationalQueue::create(), 1000, responder);
  responder->real.inject_datagram(Bridge());
  EXPECT_TRUE(FindsTheBridge(browser));
}

INSTANTIATE_TEST_SUITE_P(Rows, MDNSFlood, testing::ValuesIn(kFloods),
                         [](const testing::TestParamInfo<MdnsFlood>& info) { return std::string(info.param.name); });

// ---- What the responder multicasts is always a well-formed query, whatever a peer announced.

struct OddAnnouncement {
  const char* what;
  std::vector<uint8_t> text;  // the instance's text record
  size_t host_length;         // its host's name, in characters with the final dot
  bool asked;                 // whether the host can be asked for
};

// A bridge announces its instance with a text record and a host as a responder may: an empty text
// (any device may send one), a host name of the longest length and longer. The browser resolves the
// instance and asks for the host where it can; then every question goes out again with what the
// cache holds as known answers, and every datagram must be well-formed.
TEST(MDNSResponder, MulticastsOnlyWellFormedQueriesWhateverABridgeAnnounces) {
  const OddAnnouncement kRows[] = {
      {"an empty text record", {}, 15, true},
      {"a host name of 254 characters, the longest", Txt("bridgeid=1"), 254, true},
      {"a host name of 255 characters, one over", Txt("bridgeid=1"), 255, false},
      {"a host name of 256 characters", Txt("bridgeid=1"), 256, false},
  };
  for (const OddAnnouncement& row : kRows) {
    SCOPED_TRACE(row.what);
    auto responder = std::make_shared<CountingResponder>();
    HueMDNSService browser(support::OperationalQueue::create(), 1000, responder);
    const std::string service = "Hue Bridge - 10AA01._hue._tcp.local.";
    const std::string host = row.host_length == 15 ? "kvbridge.local." : kvtest::HostNameOfLength(row.host_length);
    ASSERT_EQ(host.size(), row.host_length);
    responder->real.inject_datagram(
        Response({{"_hue._tcp.local.", kPtr, Name(service), 4500}}, {{service, kSrv, Srv(443, host), 4500, true},
                                                                     {service, kTxt, row.text, 4500, true},
                                                                     {host, kA, {10, 213, 77, 1}, 4500, true}}));
    const auto results = browser.get_results();
    EXPECT_EQ(results.count(host), row.asked ? 1u : 0u);
    EXPECT_EQ(responder->live_queries(), row.asked ? std::vector<std::string>{host} : std::vector<std::string>{});
    for (int step = 0; step < 3; ++step) {
      const std::vector<std::string> asked = AskEverything(responder->real);
      EXPECT_EQ(std::count(asked.begin(), asked.end(), host), row.asked ? 1 : 0);
      EXPECT_EQ(std::count(asked.begin(), asked.end(), service), 2);  // its service and text records
    }
  }
}

// The known answers that follow the questions keep each query under the core's frame, a service
// record's whole data and uncompressed target counted: a text record of every length from 500 to 760
// bytes leaves the room before the service record at every size around that record's length.
TEST(MDNSResponder, KeepsEveryQueryUnderItsFrameWithItsKnownAnswers) {
  const std::string service = "Hue Bridge - 1._hue._tcp.local.";
  // No label of it compresses to one of the questions.
  const std::string host =
      std::string(61, 'a') + "." + std::string(61, 'b') + "." + std::string(61, 'c') + "." + std::string(60, 'd') + ".";
  size_t largest = 0;
  for (size_t length = 500; length <= 760; ++length) {
    std::vector<uint8_t> text;
    while (text.size() < length) {
      const size_t entry = std::min<size_t>(200, length - text.size() - 1);
      text.push_back(static_cast<uint8_t>(entry));
      text.insert(text.end(), entry, 't');
    }
    MDNSResponder responder;
    Replies replies;
    MDNSOperationRef ref = nullptr;
    ASSERT_EQ(responder.resolve(&ref, 0, 0, "Hue Bridge - 1", "_hue._tcp", "local.", Replies::resolve, &replies),
              kMDNSNoError);
    responder.inject_datagram(
        Response({{service, kSrv, Srv(443, host), 4500, true}, {service, kTxt, text, 4500, true}}));
    ASSERT_EQ(replies.lines.size(), 1u);
    for (const auto& datagram : responder.due_datagrams()) {
      EXPECT_LT(datagram.size(), size_t{KV_MDNS_FRAME_BYTES}) << "with a text record of " << length << " bytes";
      EXPECT_EQ(QuestionNames(datagram).size(), 2u);
      largest = std::max(largest, datagram.size());
    }
    responder.deallocate(ref);
  }
  std::printf("the largest query held %zu bytes\n", largest);
}

// A caller that keeps starting operations (a fault that multiplies them) is refused past the bound,
// and the room of each operation that ends is free again.
TEST(MDNSResponder, RefusesOperationsPastItsBoundAndTakesNewOnesAsOldOnesEnd) {
  MDNSResponder responder;
  Replies replies;
  std::vector<MDNSOperationRef> refs;
  int32_t error = kMDNSNoError;
  while (error == kMDNSNoError && refs.size() <= 2 * MDNSResponder::kOperationLimit) {
    MDNSOperationRef ref = nullptr;
    const std::string host = "host-" + std::to_string(refs.size()) + ".local.";
    error = responder.query_record(&ref, 0, 0, host.c_str(), kA, 1, Replies::query, &replies);
    if (error == kMDNSNoError) refs.push_back(ref);
  }
  EXPECT_EQ(refs.size(), MDNSResponder::kOperationLimit);
  EXPECT_EQ(error, kMDNSNoMemory);
  responder.deallocate(refs.back());
  refs.pop_back();
  MDNSOperationRef ref = nullptr;
  EXPECT_EQ(responder.browse(&ref, 0, 0, "_hue._tcp", "local.", Replies::browse, &replies), kMDNSNoError);
  refs.push_back(ref);
  for (const auto r : refs) responder.deallocate(r);
}

// The cached answers replayed to new operations wait for the next processing step; a release looks
// through them only when some are its own. With 100,000 of them waiting for other operations, starting
// and ending an operation 2,000 times takes about as long as with none waiting.
TEST(MDNSResponder, ReleasesWithoutLookingThroughTheAnswersWaitingForOthers) {
  MDNSResponder responder;
  Replies replies;
  std::vector<MDNSOperationRef> browses(1);
  ASSERT_EQ(responder.browse(&browses[0], 0, 0, "_hue._tcp", "local.", Replies::browse, &replies), kMDNSNoError);
  for (int batch = 0; batch < 25; ++batch) {
    std::vector<Record> records;
    for (int i = 0; i < 20; ++i) {
      records.push_back(
          {"_hue._tcp.local.", kPtr, Name("Device " + std::to_string(batch * 20 + i) + "._hue._tcp.local."), 4500});
    }
    responder.inject_datagram(Response(records));
  }
  ASSERT_EQ(responder.admitted_answers(), MDNSResponder::kCacheLimit);
  const auto startAndEnd = [&] {
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < 2000; ++i) {
      MDNSOperationRef ref = nullptr;
      EXPECT_EQ(responder.query_record(&ref, 0, 0, "kvbridge.local.", kA, 1, Replies::query, &replies), kMDNSNoError);
      responder.deallocate(ref);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  };
  const double alone = startAndEnd();
  for (int i = 0; i < 200; ++i) {  // each is replayed the 500 cached answers
    MDNSOperationRef ref = nullptr;
    ASSERT_EQ(responder.browse(&ref, 0, 0, "_hue._tcp", "local.", Replies::browse, &replies), kMDNSNoError);
    browses.push_back(ref);
  }
  const double waiting = startAndEnd();
  std::printf("2,000 operations started and ended in %.3f s alone, %.3f s beside 100,000 waiting answers\n", alone,
              waiting);
  EXPECT_LT(waiting, 3 * alone + 0.2);
  responder.inject_datagram(kNothing);  // hands the waiting answers over
  EXPECT_EQ(replies.lines.size(), 201 * MDNSResponder::kCacheLimit);
  for (const auto ref : browses) responder.deallocate(ref);
}

// Questions that are due together go out in as many messages as they need, each within the
// largest datagram the responder sends, and every one of them is asked. The core asks a question again
// one second, on its clock of whole seconds, after it asked it: on a slow run a question may be asked
// once more for each second that began while the questions went out, and no more often.
TEST(MDNSResponder, SendsEveryDueQuestionWithinItsLargestDatagram) {
  struct Case {
    const char* what;
    int hosts;
    bool long_names;
  };
  constexpr Case kCases[] = {
      {"one short name", 1, false},
      {"40 long names, more than one datagram holds", 40, true},
      {"400 long names, more than one message buffer holds", 400, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    MDNSResponder responder;
    Replies replies;
    std::vector<MDNSOperationRef> refs;
    std::map<std::string, int> asked;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < c.hosts; ++i) {
      const std::string host = c.long_names ? kvtest::LongHostName(i) : "kvbridge.local.";
      asked[host] = 0;
      MDNSOperationRef ref = nullptr;
      ASSERT_EQ(responder.query_record(&ref, 0, 0, host.c_str(), kA, 1, Replies::query, &replies), kMDNSNoError);
      refs.push_back(ref);
    }
    for (const auto& name : DueQuestions(responder)) ++asked[name];
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int secondsBegun = static_cast<int>(std::ceil(took));
    for (const auto& [host, times] : asked) {
      EXPECT_GE(times, 1) << "never asked: " << host.substr(0, 12);
      EXPECT_LE(times, 1 + secondsBegun) << host.substr(0, 12) << ", in " << took << " s";
    }
    for (const auto ref : refs) responder.deallocate(ref);
  }
}

// A record sent again with the cache-flush bit is removed and added again by the core, so every
// copy reaches the operations on its name: each counts against the cache's bound as a new one.
TEST(MDNSResponder, CountsARecordThatComesAgainAsANewOne) {
  MDNSResponder responder;
  Replies replies;
  MDNSOperationRef ref = nullptr;
  ASSERT_EQ(responder.query_record(&ref, 0, 0, "kvbridge.local.", kA, 1, Replies::query, &replies), kMDNSNoError);
  for (size_t i = 0; i < 2 * MDNSResponder::kCacheLimit; ++i) {
    responder.inject_datagram(Response({{"kvbridge.local.", kA, {10, 213, 77, 1}, 120, true}}));
  }
  EXPECT_EQ(responder.admitted_answers(), MDNSResponder::kCacheLimit);
  // Each admitted copy is added, and each but the last removed again by the next.
  EXPECT_EQ(replies.lines.size(), 2 * MDNSResponder::kCacheLimit - 1);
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
