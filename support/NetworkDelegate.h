#pragma once
// The list of local network interfaces, through a replaceable delegate (tests
// install their own list), and the kit's network lock that guards the delegate.

#include <memory>
#include <mutex>
#include <vector>

#include "support/NetworkInterface.h"

namespace support {

class NetworkDelegate {
 public:
  virtual ~NetworkDelegate() = default;
  // Every address of every interface, loopback marked (see NetworkInterface).
  // Empty when the system cannot say. Any thread.
  [[nodiscard]] virtual std::vector<NetworkInterface> get_network_interfaces();
};

// The kit's network lock. It guards the two replaceable delegates (this one and
// the socket-method delegate); it is not held while a delegate's call runs.
[[nodiscard]] std::recursive_mutex& network_lock();

// Installs a delegate; empty brings back the system list. Any thread.
void set_network_delegate(std::shared_ptr<NetworkDelegate> delegate);
// The installed delegate, taken under the network lock. Never empty.
[[nodiscard]] std::shared_ptr<NetworkDelegate> get_network_delegate();

// The installed delegate's list.
[[nodiscard]] std::vector<NetworkInterface> get_network_interfaces();

}  // namespace support
