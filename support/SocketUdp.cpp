/*
 * Runs UDP sockets on Boost.Asio: the public methods forward to Impl, which makes its socket calls
 * under one mutex and turns error codes into the header's results. A synchronous receive is an
 * asynchronous one whose caller sleeps, with that mutex released, until a pool thread delivers the
 * result or the time runs out. Asynchronous completions pass through a callback guard and use a
 * shared closed flag to tell an abort from a failure. Group joins refused before the bind are
 * queued and repeated by it.
 */
#include "support/SocketUdp.h"

#include <atomic>
#include <boost/asio/ip/multicast.hpp>
#include <boost/asio/ip/udp.hpp>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/SocketOptions.h"
#include "support/CallbackGuard.h"
#include "support/internal/PoolEngine.h"

namespace support {

namespace asio = boost::asio;
using asio::ip::udp;

namespace {

// Takes numeric addresses only: a host name is not resolved and gives false, with `to` left
// unchanged.
bool ToEndpoint(const Endpoint& from, udp::endpoint& to) {
  boost::system::error_code error;
  const asio::ip::address address = asio::ip::make_address(from.address, error);
  if (error) return false;
  to = udp::endpoint(address, from.port);
  return true;
}

// Set once the socket has been closed; completions that see it report an abort,
// whatever code the system gave them (Windows reports a closed socket's pending
// operations in more than one way).
using ClosedFlag = std::shared_ptr<std::atomic<bool>>;

// An abort can also come from an open socket, since a synchronous receive that times out cancels
// everything pending on it. An operation that succeeded reports success even if the socket has
// been closed since.
SocketError ToSocketError(const boost::system::error_code& error, const ClosedFlag& closed) {
  if (!error) return {};
  if (error == asio::error::operation_aborted || error == asio::error::bad_descriptor || closed->load()) {
    return {SocketError::kAborted, error.message()};
  }
  return {SocketError::kFailed, error.message()};
}

// One synchronous receive: the datagram lands in the operation's own buffer, so
// a receive that timed out can be abandoned without waiting for the system.
struct ReceiveOperation {
  std::mutex lock;
  std::condition_variable done;
  bool finished = false;
  boost::system::error_code error;
  std::size_t bytes = 0;
  std::vector<char> data;
  udp::endpoint sender;
};

// How long an abandoned receive may take to report back after it was cancelled.
constexpr std::chrono::seconds kCancelGrace{1};

}  // namespace

// lock_ serialises the use of socket_: a Boost.Asio socket object must not be used by several
// threads at once, and Close() may come from any thread.
class SocketUdp::Impl {
 public:
  // An address that does not parse, or a failed open, leaves the socket closed rather than
  // throwing; Bind() then returns kFailure.
  explicit Impl(Endpoint local) : engine_(Engine()), socket_(engine_->io), local_(std::move(local)) {
    udp::endpoint endpoint;
    if (ToEndpoint(local_, endpoint)) {
      boost::system::error_code error;
      socket_.open(endpoint.protocol(), error);
    }
  }

  // The guard goes first, so completions aborted by the close come back to a guard already
  // invalidated.
  ~Impl() {
    guard_.invalidate();
    Close();
  }

  // A failed bind keeps the queued groups, so a later successful one still joins them.
  int Bind() {
    udp::endpoint endpoint;
    if (!ToEndpoint(local_, endpoint)) return kFailure;
    std::lock_guard guard(lock_);
    boost::system::error_code error;
    socket_.bind(endpoint, error);
    if (error) return kFailure;
    bound_ = true;
    // Groups that the system would not join before the bind (Windows asks for a bound socket).
    for (const auto& membership : pendingGroups_) {
      boost::system::error_code ignored;
      socket_.set_option(membership, ignored);
    }
    pendingGroups_.clear();
    return 0;
  }

  int Connect(const Endpoint& remote) {
    udp::endpoint endpoint;
    if (!ToEndpoint(remote, endpoint)) return kFailure;
    std::lock_guard guard(lock_);
    boost::system::error_code error;
    socket_.connect(endpoint, error);
    return error ? kFailure : 0;
  }

  void Close() {
    std::lock_guard guard(lock_);
    // Set before the socket closes, so a handler woken by the close already finds it true.
    closed_->store(true);
    boost::system::error_code error;
    socket_.close(error);
  }

  bool IsOpen() const {
    std::lock_guard guard(lock_);
    return socket_.is_open();
  }

  // A null `remote` means the peer set by Connect(); without one the send fails and gives
  // kFailure.
  int Send(const void* data, std::size_t size, const Endpoint* remote) {
    udp::endpoint endpoint;
    if (remote != nullptr && !ToEndpoint(*remote, endpoint)) return kFailure;
    std::lock_guard guard(lock_);
    boost::system::error_code error;
    const std::size_t sent = remote == nullptr ? socket_.send(asio::buffer(data, size), 0, error)
                                               : socket_.send_to(asio::buffer(data, size), endpoint, 0, error);
    return error ? kFailure : static_cast<int>(sent);
  }

  // A socket closed before the call gives kFailure, one closed during the wait kInterrupted. The
  // handler shares the operation, so its buffer stays valid even if this call returns first; the
  // caller's buffer is touched only by the copy at the end.
  int Receive(void* buffer, std::size_t size, std::chrono::milliseconds timeout, Endpoint* from) {
    auto operation = std::make_shared<ReceiveOperation>();
    operation->data.resize(size);
    {
      std::lock_guard guard(lock_);
      if (!socket_.is_open()) return kFailure;
      // The handler captures the operation and nothing of Impl, so it needs no guard and may run
      // after the socket object is gone.
      socket_.async_receive_from(asio::buffer(operation->data), operation->sender,
                                 [operation](const boost::system::error_code& error, std::size_t bytes) {
                                   std::lock_guard done(operation->lock);
                                   operation->error = error;
                                   operation->bytes = bytes;
                                   operation->finished = true;
                                   operation->done.notify_all();
                                 });
    }
    // lock_ is free during the wait, so Close() can get in and end it. The predicate covers
    // spurious wake-ups and a handler that finished before the wait began.
    std::unique_lock wait(operation->lock);
    if (!operation->done.wait_for(wait, timeout, [&] { return operation->finished; })) {
      // The handler needs this lock to record its result, so it is not held while waiting for
      // lock_.
      wait.unlock();
      {
        std::lock_guard guard(lock_);
        boost::system::error_code ignored;
        socket_.cancel(ignored);
      }
      wait.lock();
      // A datagram that arrived just before the cancel is still delivered.
      operation->done.wait_for(wait, kCancelGrace, [&] { return operation->finished; });
      // An abort with the socket still open is the cancel above, hence kTimeout; with the socket
      // closed it is kInterrupted. If the handler has not run even after the grace, as on an
      // engine without threads, the operation is abandoned: a time-out of 200 ms then returns
      // after about 1200 ms.
      if (!operation->finished || operation->error == asio::error::operation_aborted) {
        return IsOpenUnlocked() ? kTimeout : kInterrupted;
      }
    }
    if (operation->error == asio::error::operation_aborted || operation->error == asio::error::bad_descriptor ||
        (operation->error && closed_->load())) {
      return kInterrupted;
    }
    if (operation->error) return kFailure;
    // `bytes` cannot exceed `size`, the length given to the operation's buffer. An empty datagram
    // copies nothing and returns 0, distinct from kTimeout.
    if (operation->bytes > 0) std::memcpy(buffer, operation->data.data(), operation->bytes);
    if (from != nullptr) {
      from->address = operation->sender.address().to_string();
      from->port = operation->sender.port();
    }
    return static_cast<int>(operation->bytes);
  }

  bool SetReuseAddress(bool on) {
    std::lock_guard guard(lock_);
    boost::system::error_code error;
    socket_.set_option(asio::socket_base::reuse_address(on), error);
    return !error;
  }

  bool SetReusePort(bool on) {
    std::lock_guard guard(lock_);
    // The handle is taken and used under one lock, so Close() cannot come between the check and
    // the option.
    return socket_.is_open() &&
           platform::SetReusePort(static_cast<platform::NativeSocket>(socket_.native_handle()), on);
  }

  bool JoinGroup(const std::string& group, const std::string& interfaceAddress) {
    boost::system::error_code error;
    const auto groupAddress = asio::ip::make_address_v4(group, error);
    if (error) return false;
    auto localAddress = asio::ip::address_v4::any();
    if (!interfaceAddress.empty()) {
      localAddress = asio::ip::make_address_v4(interfaceAddress, error);
      if (error) return false;
    }
    const asio::ip::multicast::join_group membership(groupAddress, localAddress);
    std::lock_guard guard(lock_);
    socket_.set_option(membership, error);
    // Only a refusal on an open, unbound socket is queued. A join that succeeded is not, so Bind()
    // does not repeat it; after the bind an error gives false.
    if (error && !bound_ && socket_.is_open()) {
      pendingGroups_.push_back(membership);
      return true;
    }
    return !error;
  }

  bool SetTtl(int hops) {
    std::lock_guard guard(lock_);
    boost::system::error_code error;
    socket_.set_option(asio::ip::multicast::hops(hops), error);
    return !error;
  }

  bool SetLoopback(bool on) {
    std::lock_guard guard(lock_);
    boost::system::error_code error;
    socket_.set_option(asio::ip::multicast::enable_loopback(on), error);
    return !error;
  }

  bool AsyncSendTo(std::string data, const Endpoint& remote, SendCompletion completion) {
    udp::endpoint endpoint;
    if (!ToEndpoint(remote, endpoint)) return false;
    // asio::buffer() only points at the bytes, so the handler holds the string to keep them in
    // place until the send completes.
    auto bytes = std::make_shared<std::string>(std::move(data));
    std::lock_guard guard(lock_);
    if (!socket_.is_open()) return false;
    socket_.async_send_to(asio::buffer(*bytes), endpoint,
                          guard_.wrap([bytes, closed = closed_, completion = std::move(completion)](
                                          const boost::system::error_code& error, std::size_t sent) {
                            if (completion) completion(ToSocketError(error, closed), error ? 0 : sent);
                          }));
    return true;
  }

  // The string is allocated at full size and cut to what arrived: with maxBytes 1500 and a
  // datagram of 90 bytes, the completion gets 90. The sender is not reported.
  bool AsyncReceive(std::size_t maxBytes, ReceiveCompletion completion) {
    auto bytes = std::make_shared<std::string>(maxBytes, '\0');
    std::lock_guard guard(lock_);
    if (!socket_.is_open()) return false;
    socket_.async_receive(asio::buffer(bytes->data(), bytes->size()),
                          guard_.wrap([bytes, closed = closed_, completion = std::move(completion)](
                                          const boost::system::error_code& error, std::size_t received) {
                            bytes->resize(error ? 0 : received);
                            if (completion) completion(ToSocketError(error, closed), std::move(*bytes));
                          }));
    return true;
  }

  Endpoint LocalEndpoint() const {
    std::lock_guard guard(lock_);
    boost::system::error_code error;
    const udp::endpoint bound = socket_.local_endpoint(error);
    // The lookup fails on a closed socket, for one; the endpoint returned then may still have port
    // 0.
    if (error) return local_;
    return Endpoint{bound.address().to_string(), bound.port()};
  }

  uintptr_t NativeHandle() {
    std::lock_guard guard(lock_);
    return socket_.is_open() ? static_cast<uintptr_t>(socket_.native_handle()) : kNoHandle;
  }

 private:
  // Asking for the engine starts the pool's threads when they are not running, so constructing a
  // socket is enough to start them.
  static std::shared_ptr<internal::PoolEngine> Engine() {
    auto engine = internal::engine_of(*ThreadPool::global());
    // While the pool is being stopped a socket gets an engine without threads:
    // its asynchronous operations never complete and receives time out.
    return engine ? engine : std::make_shared<internal::PoolEngine>();
  }

  // Takes lock_ itself, so the caller must not hold it. Receive() calls it with the operation's
  // lock held; taking the two in the opposite order elsewhere could deadlock.
  bool IsOpenUnlocked() {
    std::lock_guard guard(lock_);
    return socket_.is_open();
  }

  // Fixed for the socket's life: a pool that is stopped and started again makes a new engine, and
  // existing sockets stay with the old one.
  std::shared_ptr<internal::PoolEngine> engine_;  // first: outlives the socket
  mutable std::mutex lock_;
  udp::socket socket_;
  Endpoint local_;
  bool bound_ = false;
  std::vector<asio::ip::multicast::join_group> pendingGroups_;
  ClosedFlag closed_ = std::make_shared<std::atomic<bool>>(false);
  CallbackGuard guard_;
};

SocketUdp::SocketUdp(Endpoint local) : impl_(std::make_unique<Impl>(std::move(local))) {}
// Leaves impl_ empty. The methods below dereference it, so a class built this way must override
// each one it lets callers use.
SocketUdp::SocketUdp(NoSocket) {}
SocketUdp::~SocketUdp() = default;

int SocketUdp::bind() { return impl_->Bind(); }
int SocketUdp::connect(const Endpoint& remote) { return impl_->Connect(remote); }
void SocketUdp::close() { impl_->Close(); }
bool SocketUdp::is_open() const { return impl_->IsOpen(); }
int SocketUdp::send(const void* data, std::size_t size) { return impl_->Send(data, size, nullptr); }
int SocketUdp::send_to(const void* data, std::size_t size, const Endpoint& remote) {
  return impl_->Send(data, size, &remote);
}
int SocketUdp::receive(void* buffer, std::size_t size, std::chrono::milliseconds timeout) {
  return impl_->Receive(buffer, size, timeout, nullptr);
}
int SocketUdp::receive_from(void* buffer, std::size_t size, std::chrono::milliseconds timeout, Endpoint& from) {
  return impl_->Receive(buffer, size, timeout, &from);
}
bool SocketUdp::set_reuse_address(bool on) { return impl_->SetReuseAddress(on); }
bool SocketUdp::set_reuse_port(bool on) { return impl_->SetReusePort(on); }
bool SocketUdp::join_multicast_group(const std::string& group, const std::string& interfaceAddress) {
  return impl_->JoinGroup(group, interfaceAddress);
}
bool SocketUdp::set_multicast_ttl(int hops) { return impl_->SetTtl(hops); }
bool SocketUdp::set_multicast_loopback(bool on) { return impl_->SetLoopback(on); }
bool SocketUdp::async_send_to(std::string data, const Endpoint& remote, SendCompletion completion) {
  return impl_->AsyncSendTo(std::move(data), remote, std::move(completion));
}
bool SocketUdp::async_receive(std::size_t maxBytes, ReceiveCompletion completion) {
  return impl_->AsyncReceive(maxBytes, std::move(completion));
}
Endpoint SocketUdp::local_endpoint() const { return impl_->LocalEndpoint(); }
uintptr_t SocketUdp::native_handle() const { return impl_->NativeHandle(); }

}  // namespace support
