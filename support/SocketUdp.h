#pragma once
// A UDP socket (on Boost.Asio; its completions run on "global-tp").
//
// The socket is opened at construction for the address family of the local
// endpoint; bind() binds it there ("0.0.0.0" and port 0: any address, a port
// chosen by the system). Results:
// - bind(), connect(): 0 on success, -1 on failure.
// - send(): the number of bytes sent, or -1.
// - receive(): the number of bytes, -3 when the time-out passed, -4 when the
//   wait was interrupted (the socket was closed meanwhile), -1 on other failure.
// A receive that times out cancels every pending operation of the socket: do
// not mix synchronous receives with pending asynchronous ones on one socket.
// Both kinds complete through the threads of "global-tp".
// close() may be called from any thread at any time (it is the one operation
// meant to cross threads): it ends a pending receive with -4 and a pending
// asynchronous operation with SocketError::kAborted. Other operations may be
// called from any one thread at a time. The destructor closes the socket and
// waits until no completion of it runs any more, so completions never outlive
// it (from inside one of its own completions it does not wait for that one).
//
// The socket holds a use of "global-tp" but no ServiceHandle: its owner holds one.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "support/Endpoint.h"
#include "support/NonCopyableBase.h"
#include "support/SocketError.h"

namespace support {

class SocketUdp : public NonCopyableBase {
 public:
  using SendCompletion = std::function<void(const SocketError& error, std::size_t bytesSent)>;
  using ReceiveCompletion = std::function<void(const SocketError& error, std::string data)>;

  static constexpr int kFailure = -1;
  static constexpr int kTimeout = -3;
  static constexpr int kInterrupted = -4;

  explicit SocketUdp(Endpoint local);
  virtual ~SocketUdp();

  virtual int bind();
  virtual int connect(const Endpoint& remote);
  virtual void close();
  [[nodiscard]] virtual bool is_open() const;

  virtual int send(const void* data, std::size_t size);
  virtual int send_to(const void* data, std::size_t size, const Endpoint& remote);
  virtual int receive(void* buffer, std::size_t size, std::chrono::milliseconds timeout);
  // As receive(); `from` gets the sender.
  virtual int receive_from(void* buffer, std::size_t size, std::chrono::milliseconds timeout, Endpoint& from);

  // Address reuse: the two switches, both to be set before bind(). True on success.
  virtual bool set_reuse_address(bool on);
  virtual bool set_reuse_port(bool on);
  // Joins an IPv4 multicast group on the default interface, or on the interface
  // with the given local address. True on success. Before bind(), on a system
  // that joins only bound sockets, the group is joined by bind() (true then).
  virtual bool join_multicast_group(const std::string& group, const std::string& interfaceAddress = {});
  virtual bool set_multicast_ttl(int hops);
  virtual bool set_multicast_loopback(bool on);

  // Sends `data` to `remote`; the completion runs once on a pool thread with the
  // outcome. False (and no completion) when it cannot be started.
  virtual bool async_send_to(std::string data, const Endpoint& remote, SendCompletion completion);
  // Receives one datagram of at most `maxBytes`; the completion runs once on a
  // pool thread with the bytes received (empty on error). False (and no
  // completion) when it cannot be started (the socket is closed).
  virtual bool async_receive(std::size_t maxBytes, ReceiveCompletion completion);

  // The local endpoint after bind() (the port the system chose), or the one given.
  [[nodiscard]] virtual Endpoint local_endpoint() const;
  // The system's socket handle, for select (support/SocketMethodDelegate.h);
  // kNoHandle when closed.
  static constexpr uintptr_t kNoHandle = ~uintptr_t{0};
  [[nodiscard]] virtual uintptr_t native_handle() const;

  class Impl;

 protected:
  struct NoSocket {};
  // For derived classes that delegate and need no socket of their own.
  explicit SocketUdp(NoSocket);

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace support
