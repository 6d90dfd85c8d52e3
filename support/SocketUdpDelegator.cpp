/*
 * Lets the sockets behind SocketUdpDelegator be swapped process-wide. The constructor asks the
 * installed factory for a socket once and keeps it as the target; from then on each operation goes
 * straight to that target, whose results come back unchanged. The factory sits in one
 * mutex-guarded slot, which is read only while a delegator is being constructed.
 */
#include "support/SocketUdpDelegator.h"

#include <mutex>
#include <utility>

#include "platform/Mutex.h"
#include "support/NoDestructor.h"

namespace support {
namespace {

struct FactorySlot {
  platform::Mutex lock;
  SocketUdpFactory factory;
};

// Built on first use, which C++ makes thread-safe, so a factory can be installed even during
// static initialisation.
FactorySlot& TheFactory() {
  static NoDestructor<FactorySlot> slot;
  return *slot;
}

// Never returns null: with no factory, or one that returns null, the caller gets a plain
// SocketUdp. A factory can thus replace some endpoints and decline others.
std::unique_ptr<SocketUdp> MakeSocket(const Endpoint& local) {
  SocketUdpFactory factory;
  {
    FactorySlot& slot = TheFactory();
    std::lock_guard guard(slot.lock);
    // Copied so that the call below runs without the lock; a factory may then call
    // set_socket_udp_factory() itself without deadlock.
    factory = slot.factory;
  }
  if (factory) {
    if (auto made = factory(local)) return made;
  }
  return std::make_unique<SocketUdp>(local);
}

}  // namespace

void set_socket_udp_factory(SocketUdpFactory factory) {
  // Declared before the guard, so it is destroyed after the lock is released: destructors of
  // whatever the old factory captured run outside it.
  SocketUdpFactory old;
  FactorySlot& slot = TheFactory();
  std::lock_guard guard(slot.lock);
  old = std::move(slot.factory);
  slot.factory = std::move(factory);
}

// The base gets no socket of its own, so a new virtual method in SocketUdp needs a forwarder here
// too; the inherited version would dereference an empty impl_.
SocketUdpDelegator::SocketUdpDelegator(Endpoint local) : SocketUdp(NoSocket{}), target_(MakeSocket(local)) {}
SocketUdpDelegator::~SocketUdpDelegator() = default;

int SocketUdpDelegator::bind() { return target_->bind(); }
int SocketUdpDelegator::connect(const Endpoint& remote) { return target_->connect(remote); }
void SocketUdpDelegator::close() { target_->close(); }
bool SocketUdpDelegator::is_open() const { return target_->is_open(); }
int SocketUdpDelegator::send(const void* data, std::size_t size) { return target_->send(data, size); }
int SocketUdpDelegator::send_to(const void* data, std::size_t size, const Endpoint& remote) {
  return target_->send_to(data, size, remote);
}
int SocketUdpDelegator::receive(void* buffer, std::size_t size, std::chrono::milliseconds timeout) {
  return target_->receive(buffer, size, timeout);
}
int SocketUdpDelegator::receive_from(void* buffer, std::size_t size, std::chrono::milliseconds timeout,
                                     Endpoint& from) {
  return target_->receive_from(buffer, size, timeout, from);
}
bool SocketUdpDelegator::set_reuse_address(bool on) { return target_->set_reuse_address(on); }
bool SocketUdpDelegator::set_reuse_port(bool on) { return target_->set_reuse_port(on); }
bool SocketUdpDelegator::join_multicast_group(const std::string& group, const std::string& interfaceAddress) {
  return target_->join_multicast_group(group, interfaceAddress);
}
bool SocketUdpDelegator::set_multicast_ttl(int hops) { return target_->set_multicast_ttl(hops); }
bool SocketUdpDelegator::set_multicast_loopback(bool on) { return target_->set_multicast_loopback(on); }
bool SocketUdpDelegator::async_send_to(std::string data, const Endpoint& remote, SendCompletion completion) {
  return target_->async_send_to(std::move(data), remote, std::move(completion));
}
bool SocketUdpDelegator::async_receive(std::size_t maxBytes, ReceiveCompletion completion) {
  return target_->async_receive(maxBytes, std::move(completion));
}
Endpoint SocketUdpDelegator::local_endpoint() const { return target_->local_endpoint(); }
uintptr_t SocketUdpDelegator::native_handle() const { return target_->native_handle(); }

}  // namespace support
