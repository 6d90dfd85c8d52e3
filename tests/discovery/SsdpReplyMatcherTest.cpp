/*
 * Checks the matcher for SSDP replies in two ways. The first test walks the same texts with the
 * matcher and with the oracle's regular expressions and requires the same fields and end
 * positions, on handwritten replies and on random splices of them. The other tests go through
 * BridgeDiscoveryUpnpTask::parse_responses, which returns the bridges it found and the text left
 * over, and check the values a bridge ends up with and that a reply of megabytes is still read.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "discovery/methods/BridgeDiscoveryUpnpTask.h"
#include "discovery/methods/SsdpReplyMatcher.h"
#include "tests/discovery/SsdpReplyOracle.h"

namespace discovery {
namespace {

using ssdp_oracle::WithMatcher;
using ssdp_oracle::WithPattern;

// Has no hue-bridgeid line, so the id has to come from the twelve characters before
// ::upnp:rootdevice in the USN.
constexpr const char* kOldBridge =
    "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=100\r\nEXT:\r\nLOCATION: http://192.168.1.20:80/description.xml\r\n"
    "SERVER: Linux/3.14.0 UPnP/1.0 IpBridge/1.24.0\r\nST: upnp:rootdevice\r\n"
    "USN: uuid:2f402f80-da50-11e1-9b23-aabbccddeeff::upnp:rootdevice\r\n\r\n";
// Has hue-bridgeid right after SERVER, as the second form asks; ST and USN follow it and stay
// outside the match.
constexpr const char* kNewBridge =
    "HTTP/1.1 200 OK\r\nHOST: 239.255.255.250:1900\r\nEXT:\r\nCACHE-CONTROL: max-age=100\r\n"
    "LOCATION: http://192.168.1.21:80/description.xml\r\nSERVER: Linux/3.14.0 UPnP/1.0 IpBridge/1.26.0\r\n"
    "hue-bridgeid: 0a1b2c3d4e5f6a7b\r\nST: upnp:rootdevice\r\n"
    "USN: uuid:2f402f80-da50-11e1-9b23-001788102201::upnp:rootdevice\r\n\r\n";

TEST(SsdpReplyMatcher, MatchesLikeTheRegularExpressionsOnRealAndOddReplies) {
  std::vector<std::string> texts = {
      kOldBridge,
      kNewBridge,
      std::string(kOldBridge) + kNewBridge + kOldBridge,
      "LOCATION: http://192.168.1.20:80/description.xml\r\nSERVER: x IpBridge/1.24.0\r\nST: a\r\n"
      "USN: uuid:2f402f80-aabbccddeeff::upnp:rootdevice\r\nhue-bridgeid: 0a1b2c3d4e5f6a7b\r\n",
      "LOCATION: http://a:b:c:80/x\r\nSERVER: IpBridge/ IpBridge/2\r\nhue-bridgeid:\r\n \t X1\r\n",
      "LOCATION: http://[fe80::1]:80/d\r\nSERVER: q IpBridge/1.0\r\nST: s\r\nUSN: "
      "uuid:x-1-aaaaaaaaaaaa::upnp:rootdevice-bbbbbbbbbbbb::upnp:rootdevice",
      "LOCATION: http://10.0.0.1/no-port\r\nSERVER: q IpBridge/1.0\r\nhue-bridgeid: A1\r\n",
      "LOCATION: http://10.0.0.1:80/\rSERVER: q IpBridge/1.0\r\nhue-bridgeid: A1\r\n",
      "LOCATION: http://LOCATION: http://10.0.0.2:8/\r\nSERVER: q IpBridge/1\r\nhue-bridgeid:    \r\n",
      "noise LOCATION: http://10.0.0.3:80/\r\nSERVER: IpBridge/1.2\r\nhue-bridgeid: Z9 tail\r\n",
      "LOCATION: http://1.2.3.4:5/\r\nSERVER: a IpBridge/1\r\nST: \r\nUSN: uuid:a-aaaaaaaaaaaa::upnp:rootdevice",
      "LOCATION: http://1.2.3.4:5/\r\nSERVER: a IpBridge/1\r\nST: b\r\nUSN: uuid:-aaaaaaaaaaaa::upnp:rootdevice",
      "LOCATION: http://1.2.3.4:5/\r\nSERVER: a IpBridge/1\r\nST: b\r\nUSN: uuid:x-aaaaaa!aaaaa::upnp:rootdevice",
  };
  // Replies cut at random places and glued together, as datagrams of several devices arrive.
  std::mt19937 random(7);
  const std::string pool = std::string(kOldBridge) + kNewBridge + kOldBridge + kNewBridge;
  for (int i = 0; i < 300; ++i) {
    std::string text;
    for (int piece = 0; piece < 4; ++piece) {
      // The remainder keeps begin below the pool's size, so substr cannot throw. A piece is 0 to
      // 199 characters long, and shorter where the pool ends first.
      const size_t begin = random() % pool.size();
      text += pool.substr(begin, random() % 200);
    }
    texts.push_back(text);
  }
  for (const auto& text : texts) {
    // Shared by both walks: WithMatcher sets it but does not clear it, so one check after them
    // covers both forms.
    bool broken = false;
    EXPECT_EQ(WithMatcher(text, true, &broken), WithPattern(text, true)) << text;
    EXPECT_EQ(WithMatcher(text, false, &broken), WithPattern(text, false)) << text;
    EXPECT_FALSE(broken) << text;
  }
}

TEST(SsdpReplyMatcher, ReadsBothReplyFormsAsBridges) {
  const auto [first, rest1] = BridgeDiscoveryUpnpTask::parse_responses(kOldBridge);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_STREQ(first[0]->get_ip(), "192.168.1.20");
  EXPECT_STREQ(first[0]->get_api_version(), "1.24.0");
  // The suffix aabbccddeeff is split in the middle, FFFE goes between the halves, and the whole is
  // in capitals.
  EXPECT_STREQ(first[0]->get_unique_id(), "AABBCCFFFEDDEEFF");

  // 17 is the length of ::upnp:rootdevice, so the new line lands right behind the USN value. The
  // ST line is not found by the search, as it has a space before upnp.
  const std::string with_id =
      std::string(kOldBridge)
          .insert(std::string(kOldBridge).find("::upnp:rootdevice") + 17, "\r\nhue-bridgeid: 0a1b2c3d4e5f6a7b");
  const auto [upper, rest2] = BridgeDiscoveryUpnpTask::parse_responses(with_id);
  ASSERT_EQ(upper.size(), 1u);
  // With both present the bridge id wins over the suffix. It is capitalised in this form, while
  // the second form below keeps the reply's lower case.
  EXPECT_STREQ(upper[0]->get_unique_id(), "0A1B2C3D4E5F6A7B");

  const auto [second, rest3] = BridgeDiscoveryUpnpTask::parse_responses(kNewBridge);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_STREQ(second[0]->get_ip(), "192.168.1.21");
  EXPECT_STREQ(second[0]->get_unique_id(), "0a1b2c3d4e5f6a7b");
  // The match takes the line break after the bridge id with it, so the rest begins at ST.
  EXPECT_EQ(rest3, "ST: upnp:rootdevice\r\nUSN: uuid:2f402f80-da50-11e1-9b23-001788102201::upnp:rootdevice\r\n\r\n");
}

TEST(SsdpReplyMatcher, HandlesMegabytesOfNoiseQuicklyWithoutRecursion) {
  // A backtracking engine recurses per character of ".+": this would exhaust its stack.
  std::string text = "LOCATION: http://";
  text += std::string(2'000'000, 'a');
  text += ":80/\r\nSERVER: ";
  text += std::string(1'000'000, 'b');
  text += " IpBridge/1.0\r\nhue-bridgeid: AB\r\n";
  const auto [matched, rest] = BridgeDiscoveryUpnpTask::parse_responses(text);
  ASSERT_EQ(matched.size(), 1u);
  EXPECT_EQ(std::string(matched[0]->get_ip()).size(), 2'000'000u);
  // The text ends with the line break that closes the match, so nothing may be left over.
  EXPECT_TRUE(rest.empty());
}

}  // namespace
}  // namespace discovery
