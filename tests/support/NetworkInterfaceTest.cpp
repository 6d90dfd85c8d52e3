/*
 * Checks the list of network interfaces, the delegate that can replace it, and the lifetime of
 * delegates made on first use. The first two tests look at the real system list, one of them only
 * when the environment names an address to expect. The others install a fixed list or release the
 * last process service handle and see which delegate remains. The installed delegate is
 * process-wide, so each test that sets one puts null back.
 */
#include "support/NetworkDelegate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "support/ProcessServices.h"
#include "support/SocketMethodDelegate.h"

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
  // The address comes from the environment the tests run in; without it there is no known link to
  // look for.
  if (self == nullptr || *self == '\0') GTEST_SKIP() << "no private link";
  const auto list = get_network_interfaces();
  auto link = std::find_if(list.begin(), list.end(), [&](const NetworkInterface& i) { return i.ip == self; });
  ASSERT_NE(link, list.end());
  EXPECT_TRUE(link->usable());
  EXPECT_EQ(link->ip_version, NetworkInterface::kIPv4);
  EXPECT_FALSE(link->name.empty());
}

// Reports one connected wireless interface, a result that cannot be confused with the system list,
// which contains loopback.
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
  // Removed before the first ASSERT: a failing ASSERT leaves the test at once, and the fixed list
  // would stay installed for later tests.
  set_network_delegate(nullptr);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].ip, "10.0.0.4");
  const auto system = get_network_interfaces();
  EXPECT_TRUE(std::any_of(system.begin(), system.end(), [](const NetworkInterface& i) { return i.ip == "127.0.0.1"; }));
}

// The library may be unloaded after the last release: the delegates made on first use go with the other
// process-wide objects then, and come back on the next use, while a delegate that somebody installed stays.
TEST(NetworkInterfaceTest, TheLastReleaseFreesTheDelegatesMadeOnFirstUse) {
  using namespace std::chrono_literals;
  ServiceHandle services = acquire_process_services();
  // Weak pointers, because a shared one held here would itself keep the delegate alive and
  // expired() could never become true.
  const std::weak_ptr<NetworkDelegate> list = get_network_delegate();
  const std::weak_ptr<SocketMethodDelegate> sockets = get_socket_method_delegate();
  services.reset();
  ASSERT_TRUE(wait_for_process_services_idle(10s));
  EXPECT_TRUE(list.expired());
  EXPECT_TRUE(sockets.expired());
  EXPECT_FALSE(get_network_interfaces().empty()) << "the list is made again on the next use";

  const auto installed = std::make_shared<FixedList>();
  set_network_delegate(installed);
  services = acquire_process_services();
  (void)get_socket_method_delegate();
  services.reset();
  ASSERT_TRUE(wait_for_process_services_idle(10s));
  // The test holds a reference of its own, so expiry would prove nothing here. Comparing the
  // pointers shows that the same delegate is still installed and not a newly made one.
  EXPECT_EQ(get_network_delegate(), installed);
  set_network_delegate(nullptr);
}

}  // namespace
}  // namespace support
