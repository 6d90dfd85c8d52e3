#pragma once
// Replaceable socket methods: select over support sockets, for code that drives
// its own receive loop (the mDNS responder). Tests install their own delegate.

#include <chrono>
#include <memory>
#include <span>
#include <vector>

namespace support {

class SocketUdp;

class SocketMethodDelegate {
 public:
  virtual ~SocketMethodDelegate() = default;
  // Waits until at least one socket is readable or the time-out passes.
  // `readable` gets one entry per socket. Returns the number of readable
  // sockets, 0 after the time-out, -1 on failure (a closed socket among them
  // included). Any thread; the sockets must stay alive during the call.
  [[nodiscard]] virtual int select(std::span<SocketUdp* const> sockets, std::chrono::milliseconds timeout,
                                   std::vector<bool>& readable);
};

// Installs a delegate; empty brings back the system one. Under the network lock.
void set_socket_method_delegate(std::shared_ptr<SocketMethodDelegate> delegate);
// The installed delegate, taken under the network lock (support/NetworkDelegate.h). Never empty.
[[nodiscard]] std::shared_ptr<SocketMethodDelegate> get_socket_method_delegate();

}  // namespace support
