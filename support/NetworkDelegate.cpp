#include "support/NetworkDelegate.h"

#include "platform/NetworkAdapters.h"
#include "support/DelegateSlot.h"
#include "support/NoDestructor.h"

namespace support {
namespace {

DelegateSlot<NetworkDelegate>& TheSlot() {
  static NoDestructor<DelegateSlot<NetworkDelegate>> slot;
  return *slot;
}

int TypeOf(platform::AdapterKind kind) {
  switch (kind) {
    case platform::AdapterKind::Wired:
      return NetworkInterface::kTypeWired;
    case platform::AdapterKind::Wireless:
      return NetworkInterface::kTypeWireless;
    default:
      return NetworkInterface::kTypeOther;
  }
}

}  // namespace

std::vector<NetworkInterface> NetworkDelegate::get_network_interfaces() {
  std::vector<NetworkInterface> result;
  for (const platform::AdapterAddress& address : platform::ListAdapterAddresses()) {
    NetworkInterface entry;
    entry.name = address.name;
    entry.ip = address.address;
    entry.ip_version = address.ipv6 ? NetworkInterface::kIPv6 : NetworkInterface::kIPv4;
    entry.up = address.up;
    entry.loopback = address.kind == platform::AdapterKind::Loopback;
    entry.type = TypeOf(address.kind);
    entry.connected = address.up;
    result.push_back(std::move(entry));
  }
  return result;
}

std::recursive_mutex& network_lock() {
  static NoDestructor<std::recursive_mutex> lock;
  return *lock;
}

void set_network_delegate(std::shared_ptr<NetworkDelegate> delegate) { TheSlot().install(std::move(delegate)); }

std::shared_ptr<NetworkDelegate> get_network_delegate() { return TheSlot().get(); }

std::vector<NetworkInterface> get_network_interfaces() { return get_network_delegate()->get_network_interfaces(); }

}  // namespace support
