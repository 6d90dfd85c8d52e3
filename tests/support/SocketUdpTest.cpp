/*
 * Exercises UDP sockets over real loopback and, where the environment names a private link, real
 * multicast. Tests bind to port 0 and ask local_endpoint() for the port that peers then send to.
 * Blocking calls are checked by their return codes and elapsed time; asynchronous ones record
 * their result in locals and set a Signal, and the test reads those locals after the wait. The
 * last test swaps the process-wide socket factory and puts it back.
 */
#include "support/SocketUdp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/ProcessServices.h"
#include "support/SocketMethodDelegate.h"
#include "support/SocketUdpDelegator.h"
#include "tests/support/TestSignal.h"

namespace support {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::Signal;

// Holds a services handle for the length of each test. It is a fixture member, so sockets local to
// a test body are destroyed before it is released.
class SocketUdpTest : public ::testing::Test {
 protected:
  // A socket bound to loopback on a port the system chooses.
  static std::unique_ptr<SocketUdp> Bound(const std::string& address = "127.0.0.1") {
    auto socket = std::make_unique<SocketUdp>(Endpoint{address, 0});
    // ASSERT_EQ needs a function that returns void, so a failed bind is recorded here and the
    // socket is returned all the same.
    EXPECT_EQ(socket->bind(), 0);
    return socket;
  }

  ServiceHandle services_ = acquire_process_services();
};

TEST_F(SocketUdpTest, SendsAndReceivesOverLoopback) {
  auto receiver = Bound();
  auto sender = Bound();
  ASSERT_EQ(sender->connect(receiver->local_endpoint()), 0);
  const std::string message = "frame of light";
  EXPECT_EQ(sender->send(message.data(), message.size()), static_cast<int>(message.size()));

  char buffer[64] = {};
  Endpoint from;
  const int got = receiver->receive_from(buffer, sizeof buffer, 2s, from);
  ASSERT_EQ(got, static_cast<int>(message.size()));
  EXPECT_EQ(std::string(buffer, static_cast<size_t>(got)), message);
  EXPECT_EQ(from, sender->local_endpoint());
}

TEST_F(SocketUdpTest, ReceiveTimesOutWithMinusThree) {
  auto socket = Bound();
  char buffer[16];
  const auto start = Clock::now();
  EXPECT_EQ(socket->receive(buffer, sizeof buffer, 100ms), SocketUdp::kTimeout);
  EXPECT_GE(Clock::now() - start, 100ms);
  // The socket still works after a time-out.
  auto sender = Bound();
  ASSERT_EQ(sender->send_to("x", 1, socket->local_endpoint()), 1);
  EXPECT_EQ(socket->receive(buffer, sizeof buffer, 2s), 1);
}

TEST_F(SocketUdpTest, CloseFromAnotherThreadInterruptsAPendingReceive) {
  auto socket = Bound();
  std::thread closer([&] {
    // Gives the main thread time to block in receive() before the close.
    std::this_thread::sleep_for(100ms);
    socket->close();
  });
  char buffer[16];
  const auto start = Clock::now();
  const int result = socket->receive(buffer, sizeof buffer, 10s);
  closer.join();
  EXPECT_EQ(result, SocketUdp::kInterrupted);
  // Well under the 10 s limit, so the receive ended through the close and not by running out of
  // time.
  EXPECT_LT(Clock::now() - start, 5s);
  EXPECT_FALSE(socket->is_open());
  EXPECT_EQ(socket->receive(buffer, sizeof buffer, 10ms), SocketUdp::kFailure) << "a closed socket fails at once";
  EXPECT_EQ(socket->send("x", 1), SocketUdp::kFailure);
}

TEST_F(SocketUdpTest, RefusesBadAddresses) {
  SocketUdp socket(Endpoint{"not an address", 0});
  EXPECT_EQ(socket.bind(), SocketUdp::kFailure);
  auto good = Bound();
  EXPECT_EQ(good->connect(Endpoint{"999.1.1.1", 80}), SocketUdp::kFailure);
  EXPECT_FALSE(good->async_send_to("x", Endpoint{"nowhere", 1}, {}));
}

TEST_F(SocketUdpTest, AsynchronousSendAndReceiveComplete) {
  auto receiver = Bound();
  auto sender = Bound();
  Signal received;
  Signal sent;
  std::string data;
  SocketError receiveError{-1, {}};
  // The receive is armed before anything is sent, so it has to wait for the datagram. The locals
  // captured by reference stay alive because the test waits for both Signals.
  ASSERT_TRUE(receiver->async_receive(512, [&](const SocketError& error, std::string bytes) {
    receiveError = error;
    data = std::move(bytes);
    received.set();
  }));
  std::size_t sentBytes = 0;
  ASSERT_TRUE(sender->async_send_to("M-SEARCH", receiver->local_endpoint(), [&](const SocketError& error, size_t n) {
    EXPECT_FALSE(error);
    sentBytes = n;
    sent.set();
  }));
  ASSERT_TRUE(sent.wait());
  ASSERT_TRUE(received.wait());
  EXPECT_EQ(sentBytes, 8u);
  EXPECT_EQ(receiveError.code, SocketError::kNone);
  EXPECT_EQ(data, "M-SEARCH");
}

TEST_F(SocketUdpTest, CloseEndsAPendingAsynchronousReceiveWithAnError) {
  auto socket = Bound();
  Signal completed;
  SocketError seen;
  // Nothing is sent to this socket, so the close alone can complete the receive. The callback
  // still runs once closed, with kAborted as its error.
  ASSERT_TRUE(socket->async_receive(512, [&](const SocketError& error, std::string) {
    seen = error;
    completed.set();
  }));
  socket->close();
  ASSERT_TRUE(completed.wait());
  EXPECT_EQ(seen.code, SocketError::kAborted);
  EXPECT_FALSE(socket->async_receive(512, [](const SocketError&, std::string) {}));
}

TEST_F(SocketUdpTest, NoCompletionRunsAfterTheSocketIsDestroyed) {
  // Declared outside the inner block, so a late callback would still count into a live variable
  // and fail the check.
  std::atomic<int> calls{0};
  {
    auto socket = Bound();
    ASSERT_TRUE(socket->async_receive(512, [&](const SocketError&, std::string) { ++calls; }));
  }
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(calls, 0);
}

TEST_F(SocketUdpTest, SelectReportsTheReadableSocket) {
  auto quiet = Bound();
  auto busy = Bound();
  auto sender = Bound();
  ASSERT_EQ(sender->send_to("ping", 4, busy->local_endpoint()), 4);
  SocketUdp* sockets[] = {quiet.get(), busy.get()};
  std::vector<bool> readable;
  // The result is the number of readable sockets, and the flags follow the order of the input
  // array. The ping was sent beforehand, so the call need not use up its 2 s.
  EXPECT_EQ(get_socket_method_delegate()->select(sockets, 2s, readable), 1);
  EXPECT_EQ(readable, (std::vector<bool>{false, true}));
  SocketUdp* onlyQuiet[] = {quiet.get()};
  EXPECT_EQ(get_socket_method_delegate()->select(onlyQuiet, 50ms, readable), 0);
  quiet->close();
  EXPECT_EQ(get_socket_method_delegate()->select(onlyQuiet, 50ms, readable), -1);
}

TEST_F(SocketUdpTest, JoinsAMulticastGroupAndHearsItsOwnDatagram) {
  const char* self = std::getenv("KV_NET_SELF");
  if (self == nullptr || *self == '\0') GTEST_SKIP() << "no private link for multicast";
  const std::string group = "239.255.255.250";
  SocketUdp listener(Endpoint{"0.0.0.0", 0});
  // The reuse options affect how the port is claimed, so they are set before bind().
  EXPECT_TRUE(listener.set_reuse_address(true));
  EXPECT_TRUE(listener.set_reuse_port(true));
  ASSERT_EQ(listener.bind(), 0);
  ASSERT_TRUE(listener.join_multicast_group(group, self));
  EXPECT_TRUE(listener.set_multicast_loopback(true));
  EXPECT_FALSE(listener.join_multicast_group("10.0.0.1")) << "not a multicast group";

  SocketUdp sender(Endpoint{self, 0});
  ASSERT_EQ(sender.bind(), 0);
  // A TTL of 1 keeps the datagram on the local link.
  EXPECT_TRUE(sender.set_multicast_ttl(1));
  // Set on both sockets because Linux reads this option from the sending socket and Windows from
  // the receiving one.
  EXPECT_TRUE(sender.set_multicast_loopback(true));
  const Endpoint target{group, listener.local_endpoint().port};
  ASSERT_EQ(sender.send_to("hello group", 11, target), 11);
  char buffer[32] = {};
  ASSERT_EQ(listener.receive(buffer, sizeof buffer, 2s), 11);
  EXPECT_EQ(std::string(buffer, 11), "hello group");
}

TEST_F(SocketUdpTest, AGroupJoinedBeforeBindIsHeardToo) {
  const char* self = std::getenv("KV_NET_SELF");
  if (self == nullptr || *self == '\0') GTEST_SKIP() << "no private link for multicast";
  const std::string group = "239.255.255.251";
  // Obtains a free port number from the system. The probe must be closed before the listener can
  // bind to that number.
  SocketUdp probe(Endpoint{"0.0.0.0", 0});
  ASSERT_EQ(probe.bind(), 0);
  const uint16_t port = probe.local_endpoint().port;
  probe.close();

  // The order of a discovery socket: reuse, join, then bind.
  SocketUdp listener(Endpoint{"0.0.0.0", port});
  EXPECT_TRUE(listener.set_reuse_address(true));
  EXPECT_TRUE(listener.join_multicast_group(group, self));
  ASSERT_EQ(listener.bind(), 0);
  SocketUdp sender(Endpoint{self, 0});
  ASSERT_EQ(sender.bind(), 0);
  EXPECT_TRUE(sender.set_multicast_loopback(true));
  ASSERT_EQ(sender.send_to("early", 5, Endpoint{group, port}), 5);
  char buffer[16] = {};
  EXPECT_EQ(listener.receive(buffer, sizeof buffer, 2s), 5);
}

// A fake socket, to show that the delegator forwards to what the factory makes.
class FakeSocket : public SocketUdp {
 public:
  explicit FakeSocket(Endpoint local) : SocketUdp(std::move(local)) {}
  // A value that tells the fake from a real bind, which returns 0 on success.
  int bind() override { return 77; }
};

TEST_F(SocketUdpTest, TheDelegatorUsesTheInstalledFactory) {
  set_socket_udp_factory([](const Endpoint& local) { return std::make_unique<FakeSocket>(local); });
  SocketUdpDelegator faked(Endpoint{"127.0.0.1", 0});
  // An empty function restores the default. The first delegator still answers 77 afterwards, which
  // shows that the factory is consulted when a delegator is constructed, not when it is used.
  set_socket_udp_factory({});
  SocketUdpDelegator real(Endpoint{"127.0.0.1", 0});
  EXPECT_EQ(faked.bind(), 77);
  EXPECT_EQ(real.bind(), 0);
  EXPECT_NE(real.local_endpoint().port, 0);
}

}  // namespace
}  // namespace support
