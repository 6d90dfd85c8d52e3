#include "support/NetworkDelegate.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace support {
namespace {

TEST(NetworkInterfaceTest, ListsLoopbackAsNotUsable) {
  const auto list = get_network_interfaces();
  auto loopback = std::find_if(list.begin(), list.end(), [](const NetworkInterface& i) { return i.ip == "127.0.0.1"; });
  ASSERT_NE(loopback, list.end()) << "the private network has loopback up";
  EXPECT_EQ(loopback->ip_version, NetworkInterface::kIPv4);
  EXPECT_TRUE(loopback->loopback);
  EXPECT_FALSE(loopback->usable());
}

TEST(NetworkInterfaceTest, ListsTheLinkOfThePrivateNetworkAsUsable) {
  const char* self = std::getenv("KV_NET_SELF");
  if (self == nullptr || *self == '\0') GTEST_SKIP() << "no private link";
  const auto list = get_network_interfaces();
  auto link = std::find_if(list.begin(), list.end(), [&](const NetworkInterface& i) { return i.ip == self; });
  ASSERT_NE(link, list.end());
  EXPECT_TRUE(link->usable());
  EXPECT_EQ(link->ip_version, NetworkInterface::kIPv4);
  EXPECT_FALSE(link->name.empty());
}

class FixedList : public NetworkDelegate {
 public:
  std::vector<NetworkInterface> get_network_interfaces() override {
    NetworkInterface wifi;
    wifi.name = "wlan0";
    wifi.ip = "10.0.0.4";
    wifi.up = true;
    wifi.type = NetworkInterface::kTypeWireless;
    wifi.connected = true;
    return {wifi};
  }
};

TEST(NetworkInterfaceTest, AnInstalledDelegateReplacesTheSystemList) {
  set_network_delegate(std::make_shared<FixedList>());
  const auto list = get_network_interfaces();
  set_network_delegate(nullptr);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].ip, "10.0.0.4");
  const auto system = get_network_interfaces();
  EXPECT_TRUE(std::any_of(system.begin(), system.end(), [](const NetworkInterface& i) { return i.ip == "127.0.0.1"; }));
}

}  // namespace
}  // namespace support
