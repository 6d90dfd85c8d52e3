#pragma once
// A SocketUdp that forwards every operation to a socket made by a replaceable
// process-wide factory: by default a plain SocketUdp, in tests a fake one. Code
// that wants its sockets to be replaceable makes them as SocketUdpDelegator.
// The contract is SocketUdp's.

#include <functional>
#include <memory>

#include "support/SocketUdp.h"

namespace support {

using SocketUdpFactory = std::function<std::unique_ptr<SocketUdp>(const Endpoint& local)>;

// Installs the factory; an empty function brings back the default. Any thread;
// sockets made before keep the socket they have.
void set_socket_udp_factory(SocketUdpFactory factory);

class SocketUdpDelegator : public SocketUdp {
 public:
  explicit SocketUdpDelegator(Endpoint local);
  ~SocketUdpDelegator() override;

  int bind() override;
  int connect(const Endpoint& remote) override;
  void close() override;
  [[nodiscard]] bool is_open() const override;
  int send(const void* data, std::size_t size) override;
  int send_to(const void* data, std::size_t size, const Endpoint& remote) override;
  int receive(void* buffer, std::size_t size, std::chrono::milliseconds timeout) override;
  int receive_from(void* buffer, std::size_t size, std::chrono::milliseconds timeout, Endpoint& from) override;
  bool set_reuse_address(bool on) override;
  bool set_reuse_port(bool on) override;
  bool join_multicast_group(const std::string& group, const std::string& interfaceAddress = {}) override;
  bool set_multicast_ttl(int hops) override;
  bool set_multicast_loopback(bool on) override;
  bool async_send_to(std::string data, const Endpoint& remote, SendCompletion completion) override;
  bool async_receive(std::size_t maxBytes, ReceiveCompletion completion) override;
  [[nodiscard]] Endpoint local_endpoint() const override;
  [[nodiscard]] uintptr_t native_handle() const override;

 private:
  std::unique_ptr<SocketUdp> target_;
};

}  // namespace support
