/*
 * Walks the list that getifaddrs allocates and turns its IPv4 and IPv6 entries into one record
 * each, so an interface with two addresses appears twice. The kind is decided from the entry's
 * flags first and from sysfs after that.
 */
#include "platform/NetworkAdapters.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/stat.h>

#include <string>

namespace platform {
namespace {

// Linux tells wireless interfaces by their "wireless" folder in sysfs.
bool IsWireless(const char* name) {
  // For "wlan0" this tests /sys/class/net/wlan0/wireless.
  const std::string folder = std::string("/sys/class/net/") + name + "/wireless";
  struct stat info {};
  return ::stat(folder.c_str(), &info) == 0;
}

}  // namespace

std::vector<AdapterAddress> ListAdapterAddresses() {
  std::vector<AdapterAddress> result;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return result;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    // An interface without an address has a null pointer here.
    if (entry->ifa_addr == nullptr) continue;
    const int family = entry->ifa_addr->sa_family;
    if (family != AF_INET && family != AF_INET6) continue;
    // Sized for the longer IPv6 text, so IPv4 fits too.
    char text[INET6_ADDRSTRLEN] = {};
    const void* raw =
        family == AF_INET
            ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr)
            : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr)->sin6_addr);
    if (::inet_ntop(family, raw, text, sizeof text) == nullptr) continue;
    AdapterAddress address;
    address.name = entry->ifa_name ? entry->ifa_name : "";
    address.address = text;
    address.ipv6 = family == AF_INET6;
    // IFF_UP alone says that the interface is switched on; without a cable it can lack
    // IFF_RUNNING.
    address.up = (entry->ifa_flags & IFF_UP) != 0 && (entry->ifa_flags & IFF_RUNNING) != 0;
    if ((entry->ifa_flags & IFF_LOOPBACK) != 0) {
      address.kind = AdapterKind::Loopback;
    } else if (IsWireless(address.name.c_str())) {
      address.kind = AdapterKind::Wireless;
    } else {
      // Whatever is neither loopback nor wireless lands here, virtual interfaces included; Other
      // is not used.
      address.kind = AdapterKind::Wired;
    }
    result.push_back(std::move(address));
  }
  ::freeifaddrs(list);
  return result;
}

}  // namespace platform
