#pragma once
// The machine's network adapters with their unicast addresses, one entry per
// address (Windows: GetAdaptersAddresses; POSIX: getifaddrs).
// Any thread may call it; each call asks the system afresh.

#include <string>
#include <vector>

namespace platform {

enum class AdapterKind { Other = 0, Wired = 1, Wireless = 2, Loopback = 3 };

struct AdapterAddress {
  std::string name;     // the adapter's name (POSIX: interface name; Windows: friendly name, UTF-8)
  std::string address;  // numeric address text ("192.168.1.10", "fe80::1")
  bool ipv6 = false;
  bool up = false;  // the adapter is operational
  AdapterKind kind = AdapterKind::Other;
};

// Empty when the system call fails.
[[nodiscard]] std::vector<AdapterAddress> ListAdapterAddresses();

}  // namespace platform
