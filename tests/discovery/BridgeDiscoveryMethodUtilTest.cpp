/*
 * Checks the pure helpers behind bridge discovery, mostly with tables of inputs and expected
 * results and without sending requests. They cover reading a bridge's configuration reply and the
 * web service's address list, vetting addresses, choosing a network interface, listing a subnet,
 * and formatting events. Many rows hold malformed or hostile input, since these helpers read text
 * that comes from the network. The last test changes process-wide settings and has to put them
 * back.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "discovery/methods/BridgeDiscoveryEvents.h"
#include "discovery/methods/BridgeDiscoveryMethodUtil.h"
#include "discovery/methods/BridgeDiscoveryNupnp.h"
#include "discovery/methods/BridgeDiscoveryNupnpTask.h"
#include "discovery/methods/BridgeDiscoverySettings.h"

namespace discovery {
namespace {

namespace util = BridgeDiscoveryMethodUtil;

TEST(BridgeDiscoveryMethodUtil, ReadsTheBridgeConfigurationReply) {
  // A row gives the id already known for the candidate, the reply body, and the fields expected
  // after parsing.
  struct Case {
    const char* candidate_id;
    const char* body;
    bool reachable;
    bool bridge;
    const char* id;
    const char* api;
    const char* model;
  };
  // The id comes from bridgeid, else from mac, else from the candidate, and is expected in upper
  // case. The mac 02:11:22:aa:bb:cc loses its colons and gets FFFE in its middle:
  // 021122FFFEAABBCC. Where no id is found, the result is no bridge and its version and model stay
  // empty, even if the reply names them. Every row expects reachable, because even a useless body
  // shows that something answered.
  constexpr Case kCases[] = {
      {"", R"({"bridgeid":"021122fffeaabbcc","apiversion":"1.24.0","modelid":"BSB002"})", true, true,
       "021122FFFEAABBCC", "1.24.0", "BSB002"},
      {"", R"({"mac":"02:11:22:aa:bb:cc"})", true, true, "021122FFFEAABBCC", "", ""},
      {"", R"({"name":"router","apiversion":"9"})", true, false, "", "", ""},
      {"AABBCCFFFEDDEEFF", R"({"apiversion":"1.26.0","modelid":"BSB002"})", true, true, "AABBCCFFFEDDEEFF", "1.26.0",
       "BSB002"},
      {"", "<html>not json</html>", true, false, "", "", ""},
      {"", "", true, false, "", "", ""},
      {"", R"(["bridgeid"])", true, false, "", "", ""},
      // A member of another kind than text is absent.
      {"", R"({"bridgeid":null,"apiversion":"1.24.0","modelid":"BSB002"})", true, false, "", "", ""},
      {"", R"({"bridgeid":1234,"mac":{"a":1}})", true, false, "", "", ""},
      {"", R"({"bridgeid":null,"mac":"02:11:22:aa:bb:cc","apiversion":1.24,"modelid":["BSB002"]})", true, true,
       "021122FFFEAABBCC", "", ""},
      // Leniency: the first of repeated keys counts, comments pass, bad bytes are replaced.
      {"", "/* c */ {\"bridgeid\":\"aa\",\"bridgeid\":\"bb\",\"modelid\":\"B\xFF\"}", true, true, "AA", "",
       "B\xEF\xBF\xBD"},
  };
  for (const auto& c : kCases) {
    const BridgeDiscoveryResult candidate(c.candidate_id, "10.0.0.5", "", "");
    // The address is taken from the candidate, never from the body, as the last check of the loop
    // shows.
    const auto result = util::parse_bridge_config_result(candidate, c.body);
    EXPECT_EQ(result.reachable, c.reachable) << c.body;
    EXPECT_EQ(result.is_bridge, c.bridge) << c.body;
    EXPECT_EQ(result.confirmed_bridge(), c.bridge) << c.body;
    EXPECT_EQ(result.unique_id, c.id) << c.body;
    EXPECT_EQ(result.api_version, c.api) << c.body;
    EXPECT_EQ(result.model_id, c.model) << c.body;
    EXPECT_EQ(result.ip, "10.0.0.5");
  }
  // Nested far deeper than any reply: read without deep recursion, and not a bridge.
  constexpr size_t kDepth = 100000;
  // The brackets balance, so this is well-formed JSON of over 200,000 characters. A parser that
  // recursed once per level could exhaust the stack. The id's value is an array, not text, hence
  // no bridge.
  const std::string deep = R"({"bridgeid": )" + std::string(kDepth, '[') + std::string(kDepth, ']') + "}";
  EXPECT_FALSE(util::parse_bridge_config_result(BridgeDiscoveryResult("", "10.0.0.5", "", ""), deep).is_bridge);
  EXPECT_EQ(util::get_unique_id_from_mac("02:11:22:aa:bb:cc"), "021122FFFEAABBCC");
  // Five octets give 10 digits instead of 12: the colons go, but no FFFE is inserted and the case
  // stays as it was.
  EXPECT_EQ(util::get_unique_id_from_mac("02:11:22:aa:bb"), "021122aabb");
}

// Text from the network names the address to check; it must never pick another host, a path,
// a query or credentials for that request.
TEST(BridgeDiscoveryMethodUtil, ChecksOnlyDottedIpv4AddressesWithAnOptionalPort) {
  // An empty optional means that the text is refused and no address results.
  struct Case {
    const char* text;
    std::optional<std::string> address;
  };
  const std::vector<Case> cases = {
      {"192.168.1.20", "192.168.1.20"},
      {"10.0.0.5:8080", "10.0.0.5:8080"},
      {"10.0.0.5:8080:junk", "10.0.0.5:8080"},
      {"010.000.000.005:080", "10.0.0.5:80"},
      {"evil.example.com", std::nullopt},
      {"10.0.0.5/api/other#", std::nullopt},
      {"10.0.0.5:80/steal?x=", std::nullopt},
      {"user:secret@10.0.0.5", std::nullopt},
      {"10.0.0.5@evil.example", std::nullopt},
      {"10.0.0.5 ", std::nullopt},
      {"256.1.1.1", std::nullopt},
      {"10.0.0", std::nullopt},
      {"10.0.0.5:", std::nullopt},
      {"10.0.0.5:0", std::nullopt},
      {"10.0.0.5:65536", std::nullopt},
      {"[::1]:80", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(util::get_check_address(c.text), c.address) << c.text;
  }
}

// The defaults describe a connected, wired IPv4 interface that is not loopback, so that a test
// names just what differs. The interface is up in each case.
support::NetworkInterface Interface(std::string name, std::string ip, int type = support::NetworkInterface::kTypeWired,
                                    bool connected = true, int version = support::NetworkInterface::kIPv4,
                                    bool loopback = false) {
  support::NetworkInterface i;
  i.name = std::move(name);
  i.ip = std::move(ip);
  i.type = type;
  i.connected = connected;
  i.ip_version = version;
  i.up = true;
  i.loopback = loopback;
  return i;
}

TEST(BridgeDiscoveryMethodUtil, ChoosesTheInterfaceToWorkFrom) {
  using I = support::NetworkInterface;
  // Reduces the choice to its address, or "none" when no interface qualifies, so that both
  // outcomes compare as text.
  const auto chosen = [](std::vector<I> list) {
    const auto i = util::choose_network_interface(std::move(list));
    return i ? i->ip : std::string("none");
  };
  // Wireless wins over wired although it is listed second, but in the next case it loses because
  // it is not connected.
  EXPECT_EQ(chosen({Interface("eth0", "192.168.1.10"), Interface("wlan0", "10.0.0.4", I::kTypeWireless)}), "10.0.0.4");
  EXPECT_EQ(chosen({Interface("eth0", "192.168.1.10"), Interface("wlan0", "10.0.0.4", I::kTypeWireless, false)}),
            "192.168.1.10");
  // A public address is still chosen when there is nothing else; the next case shows a private one
  // preferred even when listed later.
  EXPECT_EQ(chosen({Interface("eth0", "8.8.4.4")}), "8.8.4.4");
  EXPECT_EQ(chosen({Interface("eth0", "8.8.4.4"), Interface("eth1", "172.16.0.1")}), "172.16.0.1");
  // IPv6 and loopback interfaces are excluded outright: even alone they are not chosen.
  EXPECT_EQ(chosen({Interface("eth0", "fe80::1", I::kTypeWired, true, I::kIPv6)}), "none");
  EXPECT_EQ(chosen({Interface("lo", "127.0.0.1", I::kTypeOther, true, I::kIPv4, true)}), "none");

  const auto valid = [](const char* ip) { return util::is_valid_ip_address(Interface("x", ip)); };
  EXPECT_FALSE(valid("172.15.0.1"));
  EXPECT_TRUE(valid("172.16.0.1"));
  EXPECT_TRUE(valid("172.31.255.1"));
  EXPECT_FALSE(valid("172.32.0.1"));
  EXPECT_TRUE(valid("127.0.0.1"));
  EXPECT_TRUE(valid("10.1.2.3"));
  EXPECT_TRUE(valid("192.168.0.1"));
  EXPECT_FALSE(valid("192.169.0.1"));
  EXPECT_FALSE(valid("8.8.8.8"));
  EXPECT_FALSE(valid("10.1.2"));
}

TEST(BridgeDiscoveryMethodUtil, ListsTheHostsOfTheSubnet) {
  const auto hosts = util::get_subnet_ip_addresses({"192.168.1.37"});
  // The last octet runs from 1 to 254; 0 and 255, the network and broadcast addresses of such a
  // subnet, are left out.
  ASSERT_EQ(hosts.size(), 254u);
  EXPECT_EQ(hosts.front(), "192.168.1.1");
  EXPECT_EQ(hosts.back(), "192.168.1.254");
  // The machine's own address stays in the list, so a bridge on this host can be found as well.
  EXPECT_NE(std::find(hosts.begin(), hosts.end(), "192.168.1.37"), hosts.end());
  EXPECT_TRUE(util::get_subnet_ip_addresses({"nodots"}).empty());
}

TEST(BridgeDiscoveryEvents, WritesDurationsAndIdsAsTheEventFormatSays) {
  // Seconds become whole milliseconds by cutting, not rounding: 0.0215 s is 21.5 ms and gives 21.
  EXPECT_EQ(duration_to_string(0.0215), "21");
  EXPECT_EQ(duration_to_string(1.9999), "1999");
  EXPECT_EQ(duration_to_string(0.0), "0");
  const RequestId id = {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0x4d, 0xef, 0x80, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0xff};
  // The 16 bytes are written in groups of 4, 2, 2, 2 and 6, in lower case, and a small byte such
  // as 0x01 keeps its leading zero.
  EXPECT_EQ(request_id_to_string(id), "12345678-9abc-4def-8001-0203040506ff");
  EXPECT_EQ(bridge_discovery_option_to_string(IBridgeDiscovery::MDNS), "mdns");
  // Values that match no single option or type give an empty name or option 0 instead of failing.
  EXPECT_EQ(bridge_discovery_option_to_string(3), "");
  EXPECT_EQ(bridge_discovery_status_to_string(BridgeDiscoveryStatus::CANCELLED), "cancelled");
  EXPECT_EQ(bridge_discovery_class_type_to_option(static_cast<BridgeDiscoveryClassType>(5)), 0u);
}

TEST(BridgeDiscoveryNupnp, ReadsTheAddressesOfTheServicesList) {
  constexpr size_t kDepth = 100000;
  struct Case {
    std::string body;
    std::vector<std::string> addresses;
  };
  // Addresses keep the order of the list. Entries without an address, or that are not objects, are
  // skipped without losing those after them. In the last row the first element is nested 100,000
  // deep, and the address behind it must still be read.
  const Case kCases[] = {
      {R"([{"id":"1","internalipaddress":"192.168.1.20"},{"internalipaddress":"192.168.1.21"}])",
       {"192.168.1.20", "192.168.1.21"}},
      {R"([{"internalipaddress":"10.0.0.1"},{"id":"x"},7,{"internalipaddress":"10.0.0.2"}])", {"10.0.0.1", "10.0.0.2"}},
      // An address that is not text is absent.
      {R"([{"internalipaddress":null},{"internalipaddress":5},{"internalipaddress":["10.0.0.3"]}])", {}},
      {R"([{"internalipaddress":"10.0.0.4","internalipaddress":"10.0.0.5"}])", {"10.0.0.4"}},
      {"[]", {}},
      {"not json", {}},
      {"[" + std::string(kDepth, '[') + std::string(kDepth, ']') + R"(,{"internalipaddress":"10.0.0.6"}])",
       {"10.0.0.6"}},
  };
  // Default-constructed, it stands for a request without an error; parse_response takes it by
  // pointer.
  const support::HttpRequestError ok;
  for (const Case& c : kCases) {
    // Cut to 80 characters, because one body is over 200,000 long and would flood a failure
    // message.
    SCOPED_TRACE(c.body.substr(0, 80));
    const support::HttpResponse response(200, c.body, {});
    std::vector<std::string> addresses;
    for (const auto& candidate : BridgeDiscoveryNupnpTask::parse_response(&ok, &response)) {
      addresses.emplace_back(candidate->get_ip());
    }
    EXPECT_EQ(addresses, c.addresses);
  }
}

TEST(BridgeDiscoveryNupnp, AppendsTheListPathOnlyToPortalBaseUrls) {
  EXPECT_EQ(BridgeDiscoveryNupnp::get_discovery_url(), "https://discovery.meethue.com");
  // A portal address without a path gets the list path appended, while the address further down
  // that has its own path, /list, is used as it stands.
  set_discovery_portal_url("https://www.meethue.com");
  EXPECT_EQ(BridgeDiscoveryNupnp::get_discovery_url(), "https://www.meethue.com/api/nupnp");
  set_discovery_portal_url("https://api.meethue.com");
  EXPECT_EQ(BridgeDiscoveryNupnp::get_discovery_url(), "https://api.meethue.com/api/nupnp");
  set_discovery_portal_url("http://127.0.0.1:5/list");
  EXPECT_EQ(BridgeDiscoveryNupnp::get_discovery_url(), "http://127.0.0.1:5/list");
  // Puts back the default address, which later tests in the same process rely on.
  set_discovery_portal_url("");
  EXPECT_EQ(BridgeDiscoveryNupnp::get_discovery_url(), "https://discovery.meethue.com");

  set_discovery_proxy(true, "10.0.0.9", 3128);
  const auto options = get_check_request_options();
  EXPECT_TRUE(options.use_proxy);
  EXPECT_EQ(options.proxy_host, "10.0.0.9");
  // A check of one candidate may take 2 s to connect, while the request for the service's list
  // gets 8 s.
  EXPECT_EQ(options.connect_timeout_seconds, 2);
  EXPECT_EQ(get_nupnp_request_options().connect_timeout_seconds, 8);
  // The proxy is process-wide too, so it is switched off again before the test ends.
  set_discovery_proxy(false, "", 0);
  EXPECT_FALSE(get_nupnp_request_options().use_proxy);
}

}  // namespace
}  // namespace discovery
